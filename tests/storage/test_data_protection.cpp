// Per-user data protection: round trips, tampering, another key, another machine.

#include "utils/data_protection.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

namespace dp = korvo::dataprotection;
namespace fs = std::filesystem;

namespace {

// Each test gets its own config folder and machine id.
class DataProtection : public ::testing::Test
{
protected:
    // Points XDG_CONFIG_HOME into the temporary folder, so the key file is made under it, as
    // KeyFileIsPrivate expects. It also installs a fixed machine id, so no test reads or writes
    // the real user's key.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        setMachine("3d1219c7c4c5404aaa1f6d2a48adfda4");
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        dp::testing::setMachineIdFile("");
    }
    // Writes the id and a newline into a machine-id file in the temporary folder, replacing any
    // earlier id, then points the library at that file. Calling it again mid-test is how
    // AnotherMachineCannotUnprotect switches machines.
    void setMachine(const std::string &id)
    {
        const std::string file = m_home.filePath(QStringLiteral("machine-id")).toStdString();
        std::ofstream(file, std::ios::trunc) << id << "\n";
        dp::testing::setMachineIdFile(file);
    }

    QTemporaryDir m_home;
    QByteArray m_oldConfig;
};

} // namespace

TEST_F(DataProtection, RoundTrip)
{
    for (const std::string &plain : {std::string(), std::string("secret password"), std::string("\0\x01\xff", 3),
                                    std::string(1 << 20, 'x')}) {
        const std::string sealed = dp::protect(plain);
        // The overhead is always 32 bytes, whatever the length: the 15-byte "secret password"
        // seals to 47 bytes and the empty string to 32.
        EXPECT_EQ(sealed.size(), plain.size() + 32);
        // The empty and three-byte plaintexts could turn up inside random output by chance, so
        // only plaintexts of eight bytes or more are searched for.
        if (plain.size() >= 8) {
            EXPECT_EQ(sealed.find(plain), std::string::npos); // not in clear
        }
        EXPECT_EQ(dp::unprotect(sealed), plain);
    }
    // Each protection has its own nonce.
    EXPECT_NE(dp::protect("same"), dp::protect("same"));
    // After a restart the key is read back from its file.
    const std::string sealed = dp::protect("kept");
    dp::testing::forgetCachedKey();
    EXPECT_EQ(dp::unprotect(sealed), "kept");
}

TEST_F(DataProtection, Base64Form)
{
    const std::string text = dp::protectToBase64("p@ss wörd");
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
    EXPECT_EQ(dp::unprotectFromBase64(text), "p@ss wörd");
    // A password stored before the protection rule is no protected text.
    EXPECT_FALSE(dp::unprotectFromBase64("hunter2"));
    // Valid Base64 that this key did not seal must still give no value, like the non-Base64 and
    // empty inputs.
    EXPECT_FALSE(dp::unprotectFromBase64("aHVudGVyMg=="));
    EXPECT_FALSE(dp::unprotectFromBase64(""));
}

TEST_F(DataProtection, EveryChangedByteIsDetected)
{
    const std::string sealed = dp::protect("password");
    // Flips the lowest and then the highest bit of each byte: the 40-byte sealed form of
    // "password" gives 80 altered copies, and each must be refused.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        for (unsigned char flip : {0x01, 0x80}) {
            std::string bad = sealed;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            EXPECT_FALSE(dp::unprotect(bad)) << "byte " << i;
        }
    }
    for (std::size_t n = 0; n < sealed.size(); ++n)
        EXPECT_FALSE(dp::unprotect(sealed.substr(0, n))) << "cut to " << n;
    EXPECT_FALSE(dp::unprotect(sealed + "x"));
}

TEST_F(DataProtection, AnotherMachineCannotUnprotect)
{
    const std::string sealed = dp::protect("password");
    // Only the machine id changes and the key file stays as it was, so the failure shows the
    // machine id takes part in unprotecting. Restoring the id makes the old text readable again.
    setMachine("00000000000000000000000000000000");
    EXPECT_FALSE(dp::unprotect(sealed));
    setMachine("3d1219c7c4c5404aaa1f6d2a48adfda4");
    EXPECT_EQ(dp::unprotect(sealed), "password");
}

TEST_F(DataProtection, AnotherUsersKeyCannotUnprotect)
{
    const std::string sealed = dp::protect("password");
    const std::string firstKey = dp::keyFilePath();
    // forgetCachedKey makes the next call look for a key under this second folder, where none
    // exists yet. A fresh key is made there, so the first user's text cannot be opened.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("other-user")).toUtf8());
    dp::testing::forgetCachedKey();
    EXPECT_FALSE(dp::unprotect(sealed));
    EXPECT_NE(dp::keyFilePath(), firstKey);
    EXPECT_EQ(dp::unprotect(dp::protect("theirs")), "theirs");
}

TEST_F(DataProtection, KeyFileIsPrivate)
{
    dp::protect("x");
    const fs::path key = dp::keyFilePath();
    EXPECT_EQ(key, fs::path(m_home.filePath(QStringLiteral("config/korvo/data-protection.key")).toStdString()));
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(key.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No temporary key files are left.
    int files = 0;
    // The folder must hold the key file alone, so no temporary or partial copy is left beside it.
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(key.parent_path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(DataProtection, AKeyFileThatCannotBeTheKeyIsKeptAsideAndReplaced)
{
    struct Case
    {
        const char *what;
        std::function<void(const fs::path &)> damage;
    };
    const Case cases[] = {
        {"too short", [](const fs::path &key) { std::ofstream(key, std::ios::trunc | std::ios::binary) << "short"; }},
        {"too long", [](const fs::path &key) { std::ofstream(key, std::ios::app | std::ios::binary) << "x"; }},
        {"another user's",
         [](const fs::path &key) {
             // As a run under another account leaves it: theirs, and readable by them only.
             ASSERT_EQ(::chown(key.c_str(), 4242, 4242), 0) << "the tests run as root";
             ::chmod(key.c_str(), 0600);
         }},
        {"a folder",
         [](const fs::path &key) {
             fs::remove(key);
             fs::create_directory(key);
         }},
    };
    // Each case starts from nothing: the key folder, with any .damaged copy from the previous
    // case, is removed. protect then makes a key, the key is damaged, and the cache is dropped so
    // that the next call loads the damaged file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path key = dp::keyFilePath();
        fs::remove_all(key.parent_path());
        dp::testing::forgetCachedKey();
        const std::string sealed = dp::protect("password");
        c.damage(key);
        dp::testing::forgetCachedKey();
        // Damage alone sets nothing; the replacement is noticed only when a key is next loaded.
        EXPECT_FALSE(dp::takeKeyReplaced());

        // This load finds the bad file, sets it aside and makes a new key, so text sealed with the
        // old key can no longer be opened.
        EXPECT_FALSE(dp::unprotect(sealed)); // what the old key protected is gone
        EXPECT_TRUE(dp::takeKeyReplaced());
        EXPECT_FALSE(dp::takeKeyReplaced()); // told once
        EXPECT_EQ(dp::unprotect(dp::protect("again")), "again");
        struct stat st {};
        ASSERT_EQ(::stat(key.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 32);
        // The new file belongs to the running user, even in the chown case, where the damaged file
        // was owned by uid 4242.
        EXPECT_EQ(st.st_uid, ::geteuid());
        // The old file is kept beside the new one, as it was.
        fs::path aside = key;
        aside += ".damaged";
        EXPECT_TRUE(fs::exists(aside));
        // The next run reads the new key.
        dp::testing::forgetCachedKey();
        const std::string kept = dp::protect("kept");
        dp::testing::forgetCachedKey();
        EXPECT_EQ(dp::unprotect(kept), "kept");
        EXPECT_FALSE(dp::takeKeyReplaced());
    }
    // A second damage keeps the first copy too.
    const fs::path key = dp::keyFilePath();
    std::ofstream(key, std::ios::trunc | std::ios::binary) << "again";
    dp::testing::forgetCachedKey();
    dp::protect("x");
    fs::path second = key;
    second += ".damaged.1";
    EXPECT_EQ(fs::file_size(second), 5u);
    EXPECT_TRUE(dp::takeKeyReplaced());
}
