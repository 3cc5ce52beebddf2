// Reading PNG and JPEG files on Windows through Windows' own imaging
// component (WIC): decoded to 8-bit RGB by its format converter, a picture
// with transparency composed over white the way libpng does it on Linux,
// a JPEG turned upright by the orientation of its own APP1 segment.

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <vector>

#include "exif_orientation.h"
#include "jpeg_io.h"
#include "png_io.h"

namespace example {

namespace {

// Larger photos are refused before their pixels are allocated.
constexpr uint64_t kMaxPixels = 200'000'000;

// Owns one reference of a COM interface.
template <class T>
class Com {
public:
    Com() = default;
    ~Com()
    {
        if (m_p != nullptr) m_p->Release();
    }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    T *operator->() const { return m_p; }
    T *get() const { return m_p; }
    T **put() { return &m_p; }
    void **putVoid() { return reinterpret_cast<void **>(&m_p); }

private:
    T *m_p = nullptr;
};

// COM for the calling thread for as long as the reader runs; a thread that
// has COM already (in either model) keeps it.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

// A narrow path is in the ANSI code page, as every narrow path of a Windows
// program.
std::wstring widePath(const std::string &path)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::string hresultText(HRESULT result)
{
    char text[32];
    std::snprintf(text, sizeof text, "WIC error 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

bool hasTransparency(IWICImagingFactory *factory, const WICPixelFormatGUID &format)
{
    Com<IWICComponentInfo> component;
    Com<IWICPixelFormatInfo2> info;
    BOOL transparent = FALSE;
    return SUCCEEDED(factory->CreateComponentInfo(format, component.put())) &&
           SUCCEEDED(component->QueryInterface(IID_IWICPixelFormatInfo2, info.putVoid())) &&
           SUCCEEDED(info->SupportsTransparency(&transparent)) && transparent != FALSE;
}

// libpng's composition of an 8-bit value over a background (png_composite).
uint8_t compose(unsigned value, unsigned alpha, unsigned background)
{
    const unsigned sum = value * alpha + background * (255 - alpha) + 128;
    return static_cast<uint8_t>((sum + (sum >> 8)) >> 8);
}

// The first frame of the file as 8-bit RGB; false with a reason.
bool decode(const std::string &path, Image &image, std::string &error)
{
    ComScope com;
    Com<IWICImagingFactory> factory;
    HRESULT result = com.usable() ? CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IWICImagingFactory, factory.putVoid())
                                  : E_FAIL;
    if (FAILED(result)) {
        error = "the Windows imaging component is not available (" + hresultText(result) + ")";
        return false;
    }
    const std::wstring wide = widePath(path);
    Com<IWICBitmapDecoder> decoder;
    result = factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                decoder.put());
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
        result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) {
        error = "cannot open " + path;
        return false;
    }
    Com<IWICBitmapFrameDecode> frame;
    WICPixelFormatGUID stored{};
    UINT width = 0, height = 0;
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.put());
    if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
    if (SUCCEEDED(result)) result = frame->GetPixelFormat(&stored);
    if (FAILED(result)) {
        error = path + " is damaged (" + hresultText(result) + ")";
        return false;
    }
    if (uint64_t(width) * height > kMaxPixels) {
        error = path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is more than a photo printer takes";
        return false;
    }

    // RGBA when there is transparency to compose over white, else RGB; when
    // the converter cannot make that from the stored format (Wine's cannot
    // from 16-bit RGB), BGRA, which it makes from every format.
    struct Target {
        const WICPixelFormatGUID &format;
        unsigned channels;
        bool bgr;
    };
    const Target wanted = hasTransparency(factory.get(), stored) ? Target{GUID_WICPixelFormat32bppRGBA, 4, false}
                                                                 : Target{GUID_WICPixelFormat24bppRGB, 3, false};
    const Target fallback{GUID_WICPixelFormat32bppBGRA, 4, true};
    std::vector<uint8_t> pixels;
    const Target *used = nullptr;
    for (const Target *target : {&wanted, &fallback}) {
        Com<IWICFormatConverter> converter;
        const UINT stride = width * target->channels;
        pixels.assign(size_t(stride) * height, 0);
        result = factory->CreateFormatConverter(converter.put());
        if (SUCCEEDED(result))
            result = converter->Initialize(frame.get(), target->format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom);
        if (SUCCEEDED(result))
            result = converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data());
        if (SUCCEEDED(result)) {
            used = target;
            break;
        }
        if (result != WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT && result != WINCODEC_ERR_UNSUPPORTEDOPERATION) break;
    }
    if (used == nullptr) {
        error = path + " is damaged (" + hresultText(result) + ")";
        return false;
    }

    image.width = width;
    image.height = height;
    if (used->channels == 3) {
        image.rgb = std::move(pixels);
        return true;
    }
    // Four channels: composed over white (an opaque pixel stays as it is).
    const size_t red = used->bgr ? 2 : 0, blue = used->bgr ? 0 : 2;
    image.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        const uint8_t *p = &pixels[i * 4];
        image.rgb[i * 3] = compose(p[red], p[3], 255);
        image.rgb[i * 3 + 1] = compose(p[1], p[3], 255);
        image.rgb[i * 3 + 2] = compose(p[blue], p[3], 255);
    }
    return true;
}

}  // namespace

bool readPng(const std::string &path, Image &image, std::string &error)
{
    return decode(path, image, error);
}

bool readJpeg(const std::string &path, Image &image, std::string &error, int *orientation)
{
    Image stored;
    if (!decode(path, stored, error)) return false;
    const int found = jpegFileOrientation(path);
    image = applyOrientation(stored, found);
    if (orientation) *orientation = found;
    return true;
}

}  // namespace example
