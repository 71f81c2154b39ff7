#pragma once
// A kernel handle that closes itself, and the hand-over of a file handle to a C runtime
// descriptor (which the program's file functions pass around).
#include "platform/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform::win {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    HANDLE release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void reset()
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// The descriptor now owns the handle (closing one closes the other); `flags` as for _open_osfhandle.
// An empty descriptor when the runtime has no slot left; the handle is closed then.
inline UniqueFd into_descriptor(UniqueHandle handle, int flags)
{
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd < 0)
        return UniqueFd();
    handle.release();
    return UniqueFd(fd);
}

// The handle under a descriptor, still owned by the descriptor.
inline HANDLE handle_of(const UniqueFd& fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd.get())); }

} // namespace platform::win
