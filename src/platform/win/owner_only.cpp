/*
 * Builds an access list that grants full access to the process token's user alone, puts it on open
 * files and folders, and tests who owns them. The token supplies the user's identifier, from which
 * OwnerOnlySecurity::create makes the list and the structures pointing at it. make_owner_only
 * builds that list first, compares the object's present one with it, and writes only when they
 * differ.
 */
#include "platform/win/owner_only.hpp"
#include "platform/win/errors.hpp"
#include "platform/win/handle.hpp"

#include <aclapi.h>

namespace platform::win {

namespace {

// A variable-length part of this process's access token, e.g. TokenUser or TokenOwner.
util::Result<std::vector<BYTE>> token_information(TOKEN_INFORMATION_CLASS what)
{
    using Bytes = util::Result<std::vector<BYTE>>;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return system_error("Cannot read this account's identity", GetLastError());
    UniqueHandle token(raw);
    DWORD size = 0;
    // Meant to fail: with no buffer it only reports the size needed, which stays 0 if even that
    // cannot be told.
    GetTokenInformation(token.get(), what, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), what, buffer.data(), size, &size))
        return system_error("Cannot read this account's identity", GetLastError());
    return Bytes(std::move(buffer));
}

// The account's own security identifier, copied out of the token.
util::Result<std::vector<BYTE>> user_sid()
{
    auto user = token_information(TokenUser);
    if (!user)
        return user.error();
    // The identifier lies inside `user`'s buffer, which ends with this function, so its bytes are
    // copied out.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user->data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Folders pass their one entry on to what is made in them. The entry grants FILE_ALL_ACCESS rather
// than GENERIC_ALL, which the system would store as two entries, so that a list we set reads back
// as the one we made.
DWORD inheritance(OwnerOnlySecurity::Kind kind)
{
    return kind == OwnerOnlySecurity::Kind::Folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
}

// Whether the object's access list is already the owner-only one for `user`.
bool is_owner_only(HANDLE handle, PSID user, OwnerOnlySecurity::Kind kind)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // `acl` points into `descriptor`, so only the descriptor is freed, and only after the last
    // look at the entry. A list that cannot be read counts as not owner-only.
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    void* entry = nullptr;
    // A null list would grant everyone access, so it must not pass; an unprotected one could still
    // take entries from the parent folder.
    bool owner_only = GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) && acl
        && acl->AceCount == 1 && GetAce(acl, 0, &entry);
    if (owner_only) {
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // An inherit-only entry would not apply to the object itself, so that flag has to be
        // absent as well as the inheritance flags matching the kind.
        owner_only = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && allowed->Mask == FILE_ALL_ACCESS
            && (allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE)) == inheritance(kind)
            && EqualSid(&allowed->SidStart, user);
    }
    LocalFree(descriptor);
    return owner_only;
}

} // namespace

util::Result<std::unique_ptr<OwnerOnlySecurity>> OwnerOnlySecurity::create(Kind kind)
{
    auto sid = user_sid();
    if (!sid)
        return sid.error();
    // The descriptor points at the list and the attributes point at the descriptor, all within
    // this one object. It is built on the heap and cannot be copied, so those addresses hold for
    // as long as it lives.
    std::unique_ptr<OwnerOnlySecurity> security(new OwnerOnlySecurity());
    security->m_user = std::move(*sid);
    PSID user = security->m_user.data();
    // ACCESS_ALLOWED_ACE already includes the identifier's first 4 bytes, so this is slightly
    // generous: 8 + 12 + 28 = 48 for a 28-byte identifier. The next line rounds up to the 4-byte
    // multiple that a list's size must be.
    DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
    security->m_acl.resize((acl_size + 3) & ~3u);
    PACL acl = security->access_list();
    DWORD inherit = inheritance(kind);
    if (!InitializeAcl(acl, static_cast<DWORD>(security->m_acl.size()), ACL_REVISION)
        || !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, user)
        || !InitializeSecurityDescriptor(&security->m_descriptor, SECURITY_DESCRIPTOR_REVISION)
        || !SetSecurityDescriptorDacl(&security->m_descriptor, TRUE, acl, FALSE)
        // Protected: the entries of the folder above are not added to ours.
        || !SetSecurityDescriptorControl(&security->m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return system_error("Cannot make a private access list", GetLastError());
    // FALSE: child processes do not inherit a handle created with these attributes.
    security->m_attributes = SECURITY_ATTRIBUTES { sizeof(SECURITY_ATTRIBUTES), &security->m_descriptor, FALSE };
    return security;
}

util::Result<bool> owned_by_us(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // `owner` points into `descriptor`, which therefore stays allocated until both comparisons are
    // done.
    DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return system_error("Cannot read who owns it", error);
    bool ours = false;
    if (auto user = token_information(TokenUser); user)
        ours = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user->data())->User.Sid);
    if (auto default_owner = token_information(TokenOwner); !ours && default_owner)
        ours = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(default_owner->data())->Owner);
    LocalFree(descriptor);
    return ours;
}

util::Status make_owner_only(HANDLE handle, OwnerOnlySecurity::Kind kind)
{
    auto security = OwnerOnlySecurity::create(kind);
    if (!security)
        return security.error();
    if (is_owner_only(handle, (*security)->user(), kind))
        return {};
    // The list alone does not carry the protected state, so the flag asks for it here; without it
    // the parent's entries would be merged in and the next is_owner_only check would fail.
    DWORD error = SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, (*security)->access_list(), nullptr);
    if (error != ERROR_SUCCESS)
        return system_error("Cannot make it private", error);
    return {};
}

} // namespace platform::win
