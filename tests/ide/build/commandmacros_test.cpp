/*
 * Checks how a step command typed by the user becomes a program with arguments. ProjectMacroValues
 * collects the macro values from project and settings, and PrepareStepCommand puts them into the
 * command and returns both the text and the split words. Most expansion cases use hand-made values
 * instead of a project, so a failure there points at the expansion and not at the collecting.
 */
#include "ide/build/commandmacros.h"

#include "state/project.h"
#include "state/setupide.h"

#include <gtest/gtest.h>

namespace {

TMacroValues Selected() {
    TMacroValues v;
    v.SourcePath = QStringLiteral("C:\\p\\main.c");
    v.TR = QStringLiteral("RM21");
    v.OS = QStringLiteral("402");
    v.KRO = QStringLiteral("301");
    v.Config = QStringLiteral("C:\\p\\cfg.xml");
    v.Hex = QStringLiteral("C:\\p\\main.hex");
    v.Plugins = {QStringLiteral("/a/1.orva"), QStringLiteral("/a/2.orva"), QStringLiteral("/a/3.orva")};
    return v;
}

TMacroValues Source(const char* path) {
    TMacroValues v;
    v.SourcePath = QString::fromLatin1(path);
    return v;
}

} // namespace

// The switch /c is inserted after cmd when cmd is the first word and /c does not follow yet, in
// either case. Another switch does not replace it, so /k ends up behind the new /c. Leading blanks
// are kept.
TEST(CommandMacros, CmdRule) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"cmd dir", "cmd /c dir"},
        {"cmd /k dir", "cmd /c /k dir"},
        {"CMD /C dir", "CMD /C dir"},
        {"cmd.exe /c dir", "cmd.exe /c dir"},
        {"tool.exe cmd x", "tool.exe cmd x"},
        {"cmd", "cmd /c"},
        {"  cmd dir", "  cmd /c dir"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyCmdRule(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(CommandMacros, Expansion) {
    const TMacroValues none;
    TMacroValues kroOff = Selected();
    kroOff.KRO.clear();
    // Macro names match in any case. A known macro without a value disappears, while an unknown
    // name or a lone percent sign stays as typed.
    const struct {
        const char* in;
        // The reference may bind to the temporary from Selected() because brace initialisation of
        // an aggregate extends its life to that of the array.
        const TMacroValues& values;
        const char* out;
    } cases[] = {
        {"%FE%%P%", none, ""},
        {"%FE%%P%", Selected(), "main.cC:\\p\\"},
        {"%pfe%", Selected(), "C:\\p\\main.c"},
        {"%PF% %F%", Selected(), "C:\\p\\main main"},
        {"50%", Selected(), "50%"},
        {"%ABC% %F%", Selected(), "%ABC% main"},
        {"%F%x%P%", Selected(), "mainxC:\\p\\"},
        {"%ORVA%", Selected(), "/a/1.orva;/a/2.orva;/a/3.orva"},
        {"%KRO%", Selected(), "301"},
        {"%KRO%", kroOff, ""},
        {"%TR% %OS% %CFG% %HEX%", Selected(), "RM21 402 C:\\p\\cfg.xml C:\\p\\main.hex"},
        // A value is never scanned again, even when it holds a macro's name.
        {"%F%%P%", Source("/x/%F%.c"), "%F%/x/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareStepCommand(QString::fromLatin1(c.in), c.values).Text, QString::fromLatin1(c.out))
            << c.in;
}

TEST(CommandMacros, ProjectValues) {
    TSetupIDE setup;
    setup.LoadHWDefinition();
    setup.KRO.Version = TKRO::KnownVersions();
    TProject project;
    project.FModuleType = 2; // "16F1938 -DRM21"
    project.FModuleOS = 0;
    project.FKRO = true;
    // An index into KRO.Version, not a version number.
    project.Terminal.KROVersionID = 2;
    TFileInPrj c;
    c.AbsPath = QStringLiteral("/p/main.c");
    project.SourceFile = {c};
    project.FSelectSourceFileIndex = 0;
    TFileInPrj p1, p2;
    p1.AbsPath = QStringLiteral("/p/a.orva");
    p2.AbsPath = QStringLiteral("/p/b.orva");
    project.PluginFile = {p1, p2};
    // The selection order decides the plugin order, so b.orva comes before a.orva.
    project.FSelectPluginFileIndex = {1, 0};
    const TMacroValues v = ProjectMacroValues(project, setup);
    EXPECT_EQ(v.SourcePath, QStringLiteral("/p/main.c"));
    EXPECT_EQ(v.TR, QStringLiteral("RM21"));
    EXPECT_EQ(v.OS, QString::number(setup.OS[0].Value));
    // The version is written as at least three upper-case hexadecimal digits: 769 would give 301.
    EXPECT_EQ(v.KRO, QStringLiteral("%1").arg(setup.KRO.Version[2].VerI, 3, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(v.Plugins, (QStringList{QStringLiteral("/p/b.orva"), QStringLiteral("/p/a.orva")}));
    EXPECT_TRUE(v.Hex.isEmpty());
    // Switching the flag off empties the value although a version is still selected.
    project.FKRO = false;
    EXPECT_TRUE(ProjectMacroValues(project, setup).KRO.isEmpty());
}

// Quotes the user typed group words; a macro's value stays inside its word whatever it holds.
TEST(CommandMacros, SplittingKeepsQuotesAndValuesWhole) {
    // Two blanks in a row make no empty word, but an empty pair of quotes does, and a doubled
    // quote inside quotes stands for one quote.
    EXPECT_EQ(
        SplitCommandLine(QStringLiteral(R"(tool "C:\Program Files\x.txt" -a  b "" "say ""hi""")")),
        (QStringList{QStringLiteral("tool"), QStringLiteral(R"(C:\Program Files\x.txt)"),
                     QStringLiteral("-a"), QStringLiteral("b"), QString(), QStringLiteral(R"(say "hi")")}));

    TMacroValues v;
    v.SourcePath = QStringLiteral("/my files/a;b $(rm -rf x) \"q\".c");
    const TStepCommand step =
        PrepareStepCommand(QStringLiteral("/usr/bin/tool -i %PFE% \"%P%out dir\" %F%"), v);
    EXPECT_EQ(step.Program, QStringLiteral("/usr/bin/tool"));
    // The typed quotes join the folder and "out dir" into one word. The unquoted %PFE% and %F%
    // also stay single words, despite the blanks and quotes in their values.
    EXPECT_EQ(step.Arguments,
              (QStringList{QStringLiteral("-i"), v.SourcePath, QStringLiteral("/my files/out dir"),
                           QStringLiteral("a;b $(rm -rf x) \"q\"")}));
    // Text keeps the typed quotes and adds none around values, so splitting it again would give
    // different words than Arguments holds.
    EXPECT_EQ(step.Text, QStringLiteral("/usr/bin/tool -i ") + v.SourcePath +
                             QStringLiteral(" \"/my files/out dir\" a;b $(rm -rf x) \"q\""));
    EXPECT_EQ(PrepareStepCommand(QStringLiteral("cmd dir"), v).Arguments,
              (QStringList{QStringLiteral("/c"), QStringLiteral("dir")}));
}
