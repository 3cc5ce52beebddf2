// Device-change notifications: a hidden top-level window of the system class
// "STATIC" receives the WM_DEVICECHANGE / DBT_DEVNODES_CHANGED broadcast that
// follows a device being attached or removed.
//
// A broadcast is a sent message: Windows hands it to the window procedure
// while the owning thread runs PeekMessageW, and never returns it from the
// queue. So the window is subclassed and its procedure notes the change;
// poll() pumps the thread's pending messages without blocking and reports
// what was noted since the last poll.

#include "platform/platform.h"

#include <windows.h>
// dbt.h needs the types of windows.h.
#include <dbt.h>

namespace zyl::platform {

struct DeviceChangeSource::Impl {
    HWND window = nullptr;
    WNDPROC original = nullptr;
    bool changed = false;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *self = reinterpret_cast<Impl *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED) {
            self->changed = true;
            return TRUE;
        }
        return ::CallWindowProcW(self->original, window, message, wParam, lParam);
    }
};

DeviceChangeSource::DeviceChangeSource() : m_impl(std::make_unique<Impl>())
{
    // The window is made in the module that holds this code (the SDK library).
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&Impl::procedure), &module);
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    nullptr, nullptr, module, nullptr);
    if (window == nullptr) return;  // no window station (a service without a desktop): no changes are seen
    ::ShowWindow(window, SW_HIDE);
    ::UpdateWindow(window);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_impl.get()));
    const LONG_PTR original = ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Impl::procedure));
    if (original == 0) {
        ::DestroyWindow(window);
        return;
    }
    m_impl->original = reinterpret_cast<WNDPROC>(original);
    m_impl->window = window;
}

DeviceChangeSource::~DeviceChangeSource()
{
    if (m_impl->window == nullptr) return;
    // The window's own procedure again first, so nothing reaches this object
    // while the window goes away.
    ::SetWindowLongPtrW(m_impl->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_impl->original));
    ::SetWindowLongPtrW(m_impl->window, GWLP_USERDATA, 0);
    ::DestroyWindow(m_impl->window);
}

bool DeviceChangeSource::poll()
{
    if (m_impl->window == nullptr) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    const bool changed = m_impl->changed;
    m_impl->changed = false;
    return changed;
}

}  // namespace zyl::platform
