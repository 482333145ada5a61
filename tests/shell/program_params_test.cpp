/*
 * Checks typed access to the program's settings file. kCases lists each parameter with its
 * section, its key, its type, the value an empty file gives and a different value. Read and Write
 * send each row through its typed accessor and turn the result into text, so one loop can compare
 * every kind. The tests cover defaults, a write-then-reread round trip, numbers that cannot be
 * read, and the shipped dist/params.ini.
 */
#include "shell/ProgramParams.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

enum class Kind { Text, Int, Bool };

struct Case {
    ProgramParam param;
    const char* section;
    const char* key;
    Kind kind;
    const char* def;   // what an empty file reads as
    const char* other; // a value that differs from it
};

const Case kCases[] = {
    {ProgramParam::SetupSost, "Main", "setup_sost", Kind::Int, "0", "1"},
    {ProgramParam::UpdReg, "Main", "upd_reg", Kind::Int, "0", "1"},
    {ProgramParam::LastUpdate, "Main", "last_update", Kind::Text, "", "31"},
    {ProgramParam::AutoUpdate, "Main", "auto_update", Kind::Int, "1", "2"},
    {ProgramParam::ShowDemoDb, "Main", "show_demo_db", Kind::Int, "1", "0"},
    {ProgramParam::ProxyMode, "Proxy", "mode", Kind::Text, "system", "manual"},
    {ProgramParam::ManualUseProxy, "Proxy", "manual_use_proxy", Kind::Bool, "0", "1"},
    {ProgramParam::ManualProxyName, "Proxy", "manual_proxy_name", Kind::Text, "", "proxy.example"},
    {ProgramParam::ManualProxyPort, "Proxy", "manual_proxy_port", Kind::Int, "80", "3128"},
};

// Int and Bool rows go through ReadInt and ReadBool, and the results are rendered as text (Bool as
// "1" or "0") so they compare with def and other. Text rows fall out of the switch to ReadText.
QString Read(const ProgramParams& params, const Case& c)
{
    switch (c.kind) {
    case Kind::Int: return QString::number(params.ReadInt(c.param));
    case Kind::Bool: return params.ReadBool(c.param) ? "1" : "0";
    case Kind::Text: break;
    }
    return params.ReadText(c.param);
}

// Bool is written true only for the exact text "1". Int goes through toInt, so text that is not a
// number would be written as 0.
void Write(ProgramParams& params, const Case& c, const QString& value)
{
    switch (c.kind) {
    case Kind::Int: params.WriteInt(c.param, value.toInt()); return;
    case Kind::Bool: params.WriteBool(c.param, value == "1"); return;
    case Kind::Text: params.WriteText(c.param, value); return;
    }
}

}

TEST(ProgramParams, EveryKeyReadsItsDefaultFromAnEmptyFileAndRoundTrips)
{
    const QString path = TestEnv::Home() + "params.ini";
    // The file starts absent, so every key must report that it does not exist and must read as its
    // default.
    QFile::remove(path);
    ProgramParams params(path);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ProgramParams::Section(c.param), QString(c.section));
        EXPECT_EQ(ProgramParams::Key(c.param), QString(c.key));
        EXPECT_FALSE(params.Exists(c.param));
        EXPECT_EQ(Read(params, c), QString(c.def));
        Write(params, c, c.other);
    }
    // Nothing reaches the disk until UpdateFile. Both the second ProgramParams and the raw reader
    // see only what this call wrote.
    params.UpdateFile();

    const ProgramParams back(path);
    const MemIniFile raw(path);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(back.Exists(c.param));
        EXPECT_EQ(Read(back, c), QString(c.other));
        EXPECT_EQ(raw.ReadString(c.section, c.key, "missing"), QString(c.other)); // the file's own spelling
    }
    EXPECT_EQ(raw.ReadSections(), QStringList({"Main", "Proxy"}));
}

TEST(ProgramParams, ANumberThatIsNoNumberReadsAsTheDefault)
{
    // Here auto_update is not a number, the port is empty and manual_use_proxy is "yes". The reads
    // are expected to fall back to 1, 80 and false.
    const QString path = TestEnv::WriteFile("params.ini", "[Main]\nauto_update=x\n[Proxy]\nmanual_proxy_port=\nmanual_use_proxy=yes\n");
    const ProgramParams params(path);
    EXPECT_EQ(params.ReadInt(ProgramParam::AutoUpdate), 1);
    EXPECT_EQ(params.ReadInt(ProgramParam::ManualProxyPort), 80);
    EXPECT_FALSE(params.ReadBool(ProgramParam::ManualUseProxy));
}

TEST(ProgramParams, TheShippedFileHoldsEveryKeyAtItsDefault)
{
    // The file the distribution ships, read from the source tree rather than from a test home.
    const ProgramParams params(QStringLiteral(SHELFORA_SOURCE_DIR "/dist/params.ini"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(params.Exists(c.param));
        // The manual port is empty until the user sets it (the settings box shows the text);
        // the program reads the empty value as its default.
        if (c.param == ProgramParam::ManualProxyPort) {
            EXPECT_EQ(params.ReadText(c.param), QString());
            EXPECT_EQ(Read(params, c), QString(c.def));
        } else {
            EXPECT_EQ(params.ReadText(c.param), QString(c.def));
        }
    }
}
