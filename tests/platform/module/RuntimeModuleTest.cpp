#include "module/RuntimeModule.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// A folder the module is not in, a file of that name that is no library, and no folder at all:
// each an error naming the module's file, and never tried again.
TEST(RuntimeModuleTest, AModuleThatCannotBeLoadedIsAnErrorThatNamesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath("sayloft-broken.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    struct Case
    {
        std::filesystem::path folder;
        const char* name;
    };
    const Case cases[] = {
        { folder.filePath("missing").toStdString(), "sayloft-missing" },
        { folder.path().toStdString(), "sayloft-broken" },
        // An unknown program folder must not send the loader along the library path.
        { {}, "sayloft-languages" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeModule module(c.folder, c.name);
        EXPECT_EQ(module.function<void()>("sayloftDetectLanguage"), nullptr);
        const std::string error = module.error();
        EXPECT_TRUE(error.starts_with(std::string(c.name) + ".so cannot be loaded")) << error;
        EXPECT_EQ(module.function<void()>("sayloftDetectLanguage"), nullptr);
    }
}

TEST(RuntimeModuleTest, GivesTheFunctionsOfTheProgramsModulesAndNamesAMissingOne)
{
    RuntimeModule module(SAYLOFT_TEST_MODULES_DIR, "sayloft-languages");
    using Detect = const char*(const char*, int, bool*);
    auto* detect = module.function<Detect>("sayloftDetectLanguage");
    ASSERT_NE(detect, nullptr) << module.error();
    const std::string text = "Ich heiße Anna und wohne seit zehn Jahren in Berlin.";
    bool reliable = false;
    EXPECT_STREQ(detect(text.data(), static_cast<int>(text.size()), &reliable), "de");
    EXPECT_TRUE(reliable);
    EXPECT_EQ(module.error(), "");

    EXPECT_EQ(module.function<void()>("sayloftNoSuchFunction"), nullptr);
    EXPECT_EQ(module.error(), "sayloft-languages.so lacks sayloftNoSuchFunction");
}

} // namespace
