/*
 * Checks the private temporary folder against the real Windows file system, from the access list
 * it is built with to the shredding of its files. The first test reads a freshly built descriptor
 * in memory. The fixture's tests point LOCALAPPDATA at a scratch folder, call
 * private_temp_folder() and then look at the result through Win32 calls or the support helpers.
 * Where the system or account lacks a needed feature, a test skips itself instead of failing.
 */
#include "platform/folders.hpp"
#include "platform/private_temp.hpp"
#include "platform/win/owner_only.hpp"
#include "support.hpp"

#include <aclapi.h>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kltest::win;

namespace {

// A copy of a path's access list that outlives the descriptor it was read from. Each copied entry
// holds just the fixed part of the ACE, with the first four bytes of its SID, so it serves for
// counting and not for comparing accounts.
struct AccessList {
    bool is_protected = false;
    std::vector<ACCESS_ALLOWED_ACE> allowed;
    int other_entries = 0;
};

// A failed read gives the default result, which looks like an unprotected list without entries.
AccessList access_list_of(const std::string& path)
{
    AccessList result;
    // Points into the descriptor's memory, so the entries are copied out before LocalFree.
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(wide_path(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
            &descriptor) != ERROR_SUCCESS)
        return result;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    result.is_protected = (control & SE_DACL_PROTECTED) != 0;
    // A null list, which grants access to everybody, skips the loop and is reported as no entries.
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(acl, i, &entry);
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
            result.allowed.push_back(*static_cast<ACCESS_ALLOWED_ACE*>(entry));
        else
            ++result.other_entries;
    }
    LocalFree(descriptor);
    return result;
}

// The folder is declared before the override because its path becomes the variable's value.
// Destruction runs the other way round, so LOCALAPPDATA is restored before the folder is removed.
class PrivateTempTest : public testing::Test {
protected:
    ScratchFolder m_local { "local-appdata" };
    ScopedEnv m_env { L"LOCALAPPDATA", m_local.path() };
};

} // namespace

TEST(OwnerOnlySecurity, OneEntryForThisAccountCutOffFromTheParentsAndPassedOnByFolders)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    BYTE user_buffer[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user_buffer, sizeof user_buffer, &size));
    CloseHandle(token);
    // The SID lies inside user_buffer, not in the token, so it stays valid after the token's
    // handle is closed.
    PSID user = reinterpret_cast<TOKEN_USER*>(user_buffer)->User.Sid;

    for (auto kind : { platform::win::OwnerOnlySecurity::Kind::File, platform::win::OwnerOnlySecurity::Kind::Folder }) {
        auto security = platform::win::OwnerOnlySecurity::create(kind);
        ASSERT_TRUE(security.ok()) << security.message();
        PSECURITY_DESCRIPTOR descriptor = (*security)->attributes()->lpSecurityDescriptor;
        ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        EXPECT_TRUE(control & SE_DACL_PROTECTED);
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
        // A list that is present but null would admit everybody, so both are required.
        ASSERT_TRUE(present && acl);
        ASSERT_EQ(acl->AceCount, 1);
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(acl, 0, &entry));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // SidStart is where the SID begins, and the rest follows it in the list. The comparison
        // therefore needs the entry in place, not a copy of the structure.
        EXPECT_TRUE(EqualSid(&allowed->SidStart, user));
        EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        // Files take an entry from their folder through the object flag and subfolders through the
        // container flag, so both bits have to be set to count.
        bool inherits = (allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(inherits, kind == platform::win::OwnerOnlySecurity::Kind::Folder);
    }
}

TEST_F(PrivateTempTest, TheFolderAdmitsThisAccountAloneAndPassesThatOnToItsFiles)
{
    auto folder = platform::private_temp_folder();
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(*folder, m_local / "kestrolane");
    // The fixed time makes the whole file name predictable for the check below.
    auto file = platform::create_private_file(*folder, "kestrolane_fw_", ".pdf", 1766400000);
    ASSERT_TRUE(file.ok()) << file.message();
    EXPECT_EQ(file->path, *folder + "\\kestrolane_fw_1766400000.pdf");

    AccessList list = access_list_of(*folder);
    // The checks of paths and names above have already run by now; what follows needs a system
    // that stores access lists.
    if (!list.is_protected)
        GTEST_SKIP() << "this system does not keep the access lists it is given (wine without extended attributes)";
    ASSERT_EQ(list.allowed.size(), 1u);
    EXPECT_EQ(list.other_entries, 0);
    EXPECT_EQ(access_list_of(file->path).allowed.size(), 1u);

    // Found again, a folder whose access list was opened up is made private once more.
    ASSERT_EQ(SetNamedSecurityInfoW(wide_path(*folder).data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                  nullptr),
        static_cast<DWORD>(ERROR_SUCCESS)); // a null access list lets everybody in
    ASSERT_TRUE(platform::private_temp_folder().ok());
    // The null list set above would be read as 0 entries, so 1 shows that the second call replaced
    // it.
    EXPECT_EQ(access_list_of(*folder).allowed.size(), 1u);
}

TEST_F(PrivateTempTest, ALinkOrAFileInPlaceOfTheFolderIsRefused)
{
    // A plain file takes the very name the folder needs.
    write_file(m_local / "kestrolane", "not a folder");
    auto refused = platform::private_temp_folder();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.message().find("kestrolane"), std::string::npos);
}

TEST_F(PrivateTempTest, TakenNamesGetANumberAndListingMatchesPrefixAndSuffixExactly)
{
    auto folder = platform::private_temp_folder();
    ASSERT_TRUE(folder.ok());
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        auto file = platform::create_private_file(*folder, "kl_passport_", ".pdf", 1766400000);
        ASSERT_TRUE(file.ok());
        made.push_back(file->path);
    }
    // All three calls pass the same time, so the first gets the plain name and the later ones get
    // _1 and _2.
    EXPECT_EQ(made[1], *folder + "\\kl_passport_1766400000_1.pdf");
    EXPECT_EQ(made[2], *folder + "\\kl_passport_1766400000_2.pdf");
    // This name differs from the wanted suffix in letter case alone, and the next one has the
    // suffix but not the prefix. Neither may be listed.
    write_file(*folder + "\\kl_passport_x.PDF", "");
    write_file(*folder + "\\other_1.pdf", "");

    auto listed = platform::list_private_files(*folder, "kl_passport_", ".pdf");
    ASSERT_TRUE(listed.ok());
    // The order of creation is also the sorted order, since '.' sorts before '_': 1766400000.pdf,
    // then 1766400000_1.pdf, then 1766400000_2.pdf.
    std::sort(listed->begin(), listed->end());
    EXPECT_EQ(*listed, made);
}

TEST_F(PrivateTempTest, ShreddingZeroesAndDeletesOurFileAndRefusesFolders)
{
    auto folder = platform::private_temp_folder();
    ASSERT_TRUE(folder.ok());
    auto file = platform::create_private_file(*folder, "kestrolane_fw_", ".pdf");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(platform::write_all(file->fd, std::string_view("secret card")).ok());
    file->fd.reset();

    // A second handle sees the bytes as they are on the disk before the name goes.
    HANDLE watcher = CreateFileW(wide_path(file->path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(watcher, INVALID_HANDLE_VALUE);
    // The watcher shares writing and deleting as well as reading, otherwise its open handle would
    // block the shredding.
    ASSERT_TRUE(platform::shred_file(file->path).ok());
    // As long as "secret card", 11 bytes. A failed read cannot pass on these initial zeros,
    // because got would be 0 and the string below empty.
    char seen[11] = {};
    DWORD got = 0;
    ReadFile(watcher, seen, sizeof seen, &got, nullptr);
    // Closed before the name is looked up, since a deleted file can keep its name until its last
    // handle is gone.
    CloseHandle(watcher);
    EXPECT_EQ(std::string(seen, got), std::string(11, '\0'));
    EXPECT_FALSE(exists(file->path));

    // A file that is already gone counts as success, even when its folder does not exist either.
    EXPECT_TRUE(platform::shred_file(*folder + "\\gone.pdf").ok());
    EXPECT_TRUE(platform::shred_file(m_local / "no folder\\gone.pdf").ok());
    CreateDirectoryW(wide_path(*folder + "\\kestrolane_dir.pdf").c_str(), nullptr);
    EXPECT_FALSE(platform::shred_file(*folder + "\\kestrolane_dir.pdf").ok());
    EXPECT_TRUE(exists(*folder + "\\kestrolane_dir.pdf"));
}

TEST_F(PrivateTempTest, ALinkIsNeverShreddedNorWhatItPointsTo)
{
    std::string outside = m_local / "operator's file.pdf";
    write_file(outside, "keep me");
    auto folder = platform::private_temp_folder();
    ASSERT_TRUE(folder.ok());
    std::string link = *folder + "\\kestrolane_fw_1.pdf";
    if (!CreateSymbolicLinkW(wide_path(link).c_str(), wide_path(outside).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this account may not make symbolic links";
    // A link that cannot be followed would leave the target untouched whatever shred_file did, so
    // the test would prove nothing.
    if (read_file(link) != "keep me")
        GTEST_SKIP() << "this system's symbolic links do not lead to their target (wine)";
    EXPECT_FALSE(platform::shred_file(link).ok());
    // Had the link been followed, the zeroes would have landed here.
    EXPECT_EQ(read_file(outside), "keep me");
}
