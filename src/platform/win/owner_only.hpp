#pragma once
// Files and folders that only this account may open: an access list with one entry, for the
// user, cut off from what the parent folder would pass down; and the test of who owns an object.
#include "util/result.hpp"

#include <memory>
#include <vector>
#include <windows.h>

namespace platform::win {

// The security of a new private file or folder, for CreateFileW and CreateDirectoryW. For a
// folder the one entry is passed on to what is created in it.
class OwnerOnlySecurity {
public:
    enum class Kind { File, Folder };
    static util::Result<std::unique_ptr<OwnerOnlySecurity>> create(Kind kind);

    SECURITY_ATTRIBUTES* attributes() { return &m_attributes; }
    PACL access_list() { return reinterpret_cast<PACL>(m_acl.data()); }
    PSID user() { return m_user.data(); }

    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

private:
    OwnerOnlySecurity() = default;

    std::vector<BYTE> m_user;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor {};
    SECURITY_ATTRIBUTES m_attributes {};
};

// Whether the object open under `handle` (with READ_CONTROL) is owned by this account: by the
// user, or by the owner this account gives its new objects (an administrator's are owned by the
// Administrators group).
util::Result<bool> owned_by_us(HANDLE handle);

// Makes the access list of the object open under `handle` (with READ_CONTROL and WRITE_DAC) the
// owner-only one, unless it is that already: a new list is passed down to everything in a folder,
// which is not work to repeat at every print.
util::Status make_owner_only(HANDLE handle, OwnerOnlySecurity::Kind kind);

} // namespace platform::win
