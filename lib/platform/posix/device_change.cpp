// Device-change notifications: inotify on the virtual printers' socket
// directory and on /dev/bus/usb with its bus folders. Any entry created or
// removed there counts as one change. Directories that are missing are
// retried on every poll; when one appears, that is a change too.

#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

namespace zyl::platform {

namespace {

constexpr const char *kDefaultDeviceDir = "/run/qorusb";
constexpr const char *kUsbBusDir = "/dev/bus/usb";
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watched {
    std::string path;
    int wd = -1;
    bool busRoot = false;  // /dev/bus/usb: its sub-folders are watched too
};

}  // namespace

struct DeviceChangeSource::Impl {
    int fd = -1;
    std::vector<Watched> watched;
    bool rescanBusFolders = false;

    void addTarget(const std::string &path, bool busRoot)
    {
        for (const auto &w : watched)
            if (w.path == path) return;
        watched.push_back({path, -1, busRoot});
    }

    // Adds the watches that are missing. Returns true when a directory that
    // had no watch before now has one (a directory appeared).
    bool ensureWatches(bool reportAppearing)
    {
        bool appeared = false;
        for (auto &w : watched) {
            if (w.wd >= 0) continue;
            w.wd = ::inotify_add_watch(fd, w.path.c_str(), kWatchMask);
            if (w.wd >= 0) {
                appeared = appeared || reportAppearing;
                if (w.busRoot) rescanBusFolders = true;
            }
        }
        if (rescanBusFolders) {
            rescanBusFolders = false;
            if (DIR *dir = ::opendir(kUsbBusDir)) {
                while (dirent *e = ::readdir(dir)) {
                    if (e->d_name[0] == '.') continue;
                    addTarget(std::string(kUsbBusDir) + "/" + e->d_name, false);
                }
                ::closedir(dir);
            }
            for (auto &w : watched)
                if (w.wd < 0) w.wd = ::inotify_add_watch(fd, w.path.c_str(), kWatchMask);
        }
        return appeared;
    }

    Watched *find(int wd)
    {
        for (auto &w : watched)
            if (w.wd == wd) return &w;
        return nullptr;
    }

    bool drainEvents()
    {
        bool changed = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                auto *ev = reinterpret_cast<inotify_event *>(buffer + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                Watched *w = find(ev->wd);
                if (ev->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) changed = true;
                if (w != nullptr && w->busRoot && (ev->mask & IN_ISDIR)) rescanBusFolders = true;
                if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // The directory went away (or moved): watch it again once it is back.
                    if (w != nullptr) {
                        if (!(ev->mask & IN_IGNORED)) ::inotify_rm_watch(fd, w->wd);
                        w->wd = -1;
                    }
                    changed = true;
                }
                if (ev->mask & IN_Q_OVERFLOW) changed = true;
            }
        }
        return changed;
    }
};

DeviceChangeSource::DeviceChangeSource() : m_impl(std::make_unique<Impl>())
{
    m_impl->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const char *dir = environment("QORUSB_DEVICE_DIR");
    m_impl->addTarget((dir != nullptr && *dir != '\0') ? dir : kDefaultDeviceDir, false);
    m_impl->addTarget(kUsbBusDir, true);
    if (m_impl->fd >= 0) m_impl->ensureWatches(false);
}

DeviceChangeSource::~DeviceChangeSource()
{
    if (m_impl->fd >= 0) ::close(m_impl->fd);
}

bool DeviceChangeSource::poll()
{
    if (m_impl->fd < 0) return false;
    bool changed = m_impl->drainEvents();
    if (m_impl->ensureWatches(true)) changed = true;
    return changed;
}

}  // namespace zyl::platform
