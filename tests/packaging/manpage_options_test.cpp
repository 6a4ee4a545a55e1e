// Each program's manual page documents the options its --help lists, no more
// and no fewer: an option added to one and not the other fails here. Only the
// option names are compared, parsed from the shapes both texts keep (the
// help's option lines, or its usage line when it has none; the page's .TP
// entries under OPTIONS, and its synopsis), so that rewording either text
// never matters.
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

namespace tocksmith::test {
namespace {

using Names = QSet<QString>;

const QRegularExpression kOptionName(QStringLiteral("--[a-z0-9][a-z0-9-]*"));

Names NamesIn(const QString &text)
{
    Names names;
    for (const QRegularExpressionMatch &m : kOptionName.globalMatch(text))
        names.insert(m.captured());
    return names;
}

// The help's usage lines: "Usage:" and what follows it up to a blank line.
Names HelpUsageNames(const QString &help)
{
    Names names;
    bool inUsage = false;
    for (const QString &line : help.split(u'\n')) {
        if (line.startsWith(QLatin1String("Usage:")))
            inUsage = true;
        else if (line.trimmed().isEmpty())
            inUsage = false;
        if (inUsage)
            names += NamesIn(line);
    }
    return names;
}

// The option each line of the help's option list starts with ("  --name …",
// "  -h, --help …"); a description's continuation lines are indented further.
Names HelpListNames(const QString &help)
{
    static const QRegularExpression optionLine(
        QStringLiteral("^ {1,6}(?:-[a-zA-Z], )?(--[a-z0-9][a-z0-9-]*)"));
    Names names;
    for (const QString &line : help.split(u'\n')) {
        if (const QRegularExpressionMatch m = optionLine.match(line); m.hasMatch())
            names.insert(m.captured(1));
    }
    return names;
}

struct ManPage {
    Names options;  // tags of the .TP entries under OPTIONS
    Names synopsis; // named in SYNOPSIS
};

ManPage ParseManPage(const QString &source)
{
    ManPage page;
    QString section;
    bool tagFollows = false;
    for (QString line : source.split(u'\n')) {
        line.replace(QLatin1String("\\-"), QLatin1String("-"));
        if (line.startsWith(QLatin1String(".SH "))) {
            section = line.mid(4).trimmed().remove(u'"');
            continue;
        }
        if (section == QLatin1String("SYNOPSIS"))
            page.synopsis += NamesIn(line);
        if (section != QLatin1String("OPTIONS"))
            continue;
        if (line.startsWith(QLatin1String(".TP"))) {
            tagFollows = true;
            continue;
        }
        if (tagFollows) {
            // ".B --name", ".BI --name \" arg\"", ".B --service nist\fR|\fBusno": the first word.
            static const QRegularExpression tag(QStringLiteral("^\\.[BIR]{1,2} (--[a-z0-9][a-z0-9-]*)"));
            if (const QRegularExpressionMatch m = tag.match(line); m.hasMatch())
                page.options.insert(m.captured(1));
            tagFollows = false;
        }
    }
    return page;
}

std::string Sorted(const Names &names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list.join(u' ').toStdString();
}

struct Program {
    const char *name;
};

void PrintTo(const Program &p, std::ostream *os)
{
    *os << p.name;
}

class ManPageOptions : public ::testing::TestWithParam<Program> {};

TEST_P(ManPageOptions, ListTheOptionsOfTheProgramsHelp)
{
    const QString name = QString::fromLatin1(GetParam().name);
    QProcess program;
    program.start(BinDir() + u'/' + name, {QStringLiteral("--help")});
    ASSERT_TRUE(program.waitForFinished(30000)) << program.errorString().toStdString();
    ASSERT_EQ(program.exitCode(), 0);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());

    QFile file(SourceDir() + QStringLiteral("/tools/packaging/man/%1.1").arg(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const ManPage page = ParseManPage(QString::fromUtf8(file.readAll()));

    Names usage = HelpUsageNames(help);
    const Names listed = HelpListNames(help);
    const Names helpOptions = listed.isEmpty() ? usage : listed;
    ASSERT_TRUE(helpOptions.contains(QStringLiteral("--help"))) << "the help's options were not found";

    EXPECT_EQ(Sorted(page.options), Sorted(helpOptions)) << "the page's OPTIONS against --help";
    EXPECT_TRUE(usage.subtract(helpOptions).isEmpty())
        << "--help's usage names options it does not list: " << Sorted(usage);
    Names synopsis = page.synopsis;
    EXPECT_TRUE(synopsis.subtract(page.options).isEmpty())
        << "the page's synopsis names options it does not describe: " << Sorted(synopsis);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ManPageOptions,
                         ::testing::Values(Program{"tocksmith"}, Program{"tocksmith-sync"},
                                           Program{"tocksmith-modem-sim"}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace tocksmith::test
