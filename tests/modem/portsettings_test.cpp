#include "portdevice.h"
#include "portsettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

using Parity = PortSettings::Parity;
using Stop = PortSettings::StopBits;

TEST(ParsePortSettings, AcceptedTexts)
{
    const struct {
        const char *text;
        PortSettings expected;
    } cases[] = {
        {"9600,n,8,1", {9600, Parity::None, 8, Stop::One}},
        {"2400,N,8,1", {2400, Parity::None, 8, Stop::One}},
        {" 28800,N,8,1", {28800, Parity::None, 8, Stop::One}},
        {"300,N,8,1", {300, Parity::None, 8, Stop::One}},
        {" 1200 , e , 7 , 2 ", {1200, Parity::Even, 7, Stop::Two}},
        {"110,O,5,1.5", {110, Parity::Odd, 5, Stop::OneAndHalf}},
        {"19200,m,6,1", {19200, Parity::Mark, 6, Stop::One}},
        {"57600,S,8,2", {57600, Parity::Space, 8, Stop::Two}},
        {"4000000,n,8,1", {4000000, Parity::None, 8, Stop::One}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParsePortSettings(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(ParsePortSettings, RefusedTexts)
{
    const char *const cases[] = {
        "",
        "9600",
        "9600,n,8",
        "9600,n,8,1,",
        "9600,n,8,1,x",
        ",n,8,1",
        "9600,,8,1",
        "9600,n,,1",
        "9600,n,8,",
        "0,n,8,1",
        "-9600,n,8,1",
        "+9600,n,8,1",
        "4000001,n,8,1",
        "99999999999999999999,n,8,1",
        "96 00,n,8,1",
        "9600/ARQ,N,8,1",
        " 28800/V42BIS,N,8,1",
        "9600,x,8,1",
        "9600,none,8,1",
        "9600,n,4,1",
        "9600,n,9,1",
        "9600,n,8,0",
        "9600,n,8,3",
        "9600,n,8,1.0",
        "9600;n;8;1",
        "\xd9\xa9\xd9\xa6\xd9\xa0\xd9\xa0,n,8,1", // Arabic-Indic digits
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParsePortSettings(QString::fromUtf8(text)).has_value());
    }
}

TEST(PortDevice, FixedMapAndLinksInTheSettingsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList fixed = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",  "/dev/ttyACM0",
                               "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
#ifdef Q_OS_WIN
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(PortDevice(n, dir.path()), QStringLiteral("COM%1").arg(n));
#else
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(PortDevice(n, dir.path()), fixed[n - 1]);
        EXPECT_EQ(PortDevice(n, QString()), fixed[n - 1]);
    }
    // A link (even one whose device is gone) takes the place of the fixed
    // device for its number only.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM3"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("COM7"))));
    EXPECT_EQ(PortDevice(3, dir.path()), dir.filePath(QStringLiteral("COM3")));
    EXPECT_EQ(PortDevice(7, dir.path()), dir.filePath(QStringLiteral("COM7")));
    EXPECT_EQ(PortDevice(2, dir.path()), fixed[1]);
#endif
    for (const int n : {0, 10, -1})
        EXPECT_TRUE(PortDevice(n, dir.path()).isEmpty());
}

} // namespace
} // namespace tocksmith
