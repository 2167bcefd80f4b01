// The history: a record made of a command's outcome, the names of a store, and the store
// itself, the same tests on an SQLite file in the test's folder and on a PostgreSQL
// server of the test's own; then what only one kind of store meets (a corrupt file, a
// read-only folder, a password refused).

#include "app/History.h"

#include "support/PlainUser.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

using namespace dnp;

namespace {

// Word i holds i in its high byte and 255 - i in its low byte.
ConfigImage countingImage()
{
    ConfigImage image{};
    for (int i = 0; i < kImageWords; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((i << 8) | (255 - i));
    return image;
}
const QString kZeroImageSha = QStringLiteral("076a27c79e5ace2a3d47f9dd2e83e4ff6ea8872b3c2218f66c92b89b55f36560");
const QString kCountingImageSha = QStringLiteral("1922c38e3b53eb7a6e185ebf9175f780ec2185c135a7c7a25104e32e0a9f145d");

TEST(HistoryRecord, AnImageIsHashedOverItsWordsHighByteFirst)
{
    EXPECT_EQ(imageSha256(ConfigImage{}), kZeroImageSha);
    EXPECT_EQ(imageSha256(countingImage()), kCountingImageSha);
}

TEST(HistoryRecord, AnOutcomeGivesEveryField)
{
    PanelOutcome outcome;
    outcome.action = PanelAction::Verify;
    outcome.result = PanelResult::Differs;
    outcome.differingWords = 12;
    outcome.message = QStringLiteral("The panel does not hold feeder.dnp: 12 words differ.\n  A second line.  \n");
    outcome.image = ConfigImage{};
    outcome.panelImage = countingImage();
    outcome.device = QStringLiteral("/dev/pts/3");
    outcome.baud = 9600;
    outcome.address = 7;
    outcome.config = QStringLiteral("/srv/dnp/feeder.dnp");
    outcome.ended = QDateTime(QDate(2025, 1, 31), QTime(11, 41, 7, 450), Qt::OffsetFromUTC, 3600);
    outcome.seconds = 1.26;
    const HistoryRecord record = historyRecord(outcome, QStringLiteral("dnpcfg"));
    EXPECT_EQ(historyFields(record),
              (QStringList{"2025-01-31T10:41:07Z", QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name),
                           QSysInfo::machineHostName(), "dnpcfg", "/dev/pts/3", "7", "verify", "differs",
                           "/srv/dnp/feeder.dnp", kZeroImageSha, kCountingImageSha, "12", "1.3",
                           "The panel does not hold feeder.dnp: 12 words differ. A second line."}));
    EXPECT_EQ(record.trace, "Line trace of the verify on /dev/pts/3 at 9600 baud:\nProgram: dnpcfg\nDevice: /dev/pts/3\n"
                            "Baud: 9600\nParity: none\nAddress: 7\nStarted: \nOutcome: panel differs (12 words)\n\n"
                            "No frame went over the line.");

    // Without addressing and without a read, those fields are empty.
    outcome.address.reset();
    outcome.panelImage.reset();
    EXPECT_EQ(historyRecord(outcome, QStringLiteral("fleet")).address, "");
    EXPECT_EQ(historyRecord(outcome, QStringLiteral("fleet")).panelSha256, "");
}

TEST(HistoryRecord, CsvIsSpreadsheetSafe)
{
    HistoryRecord record{"2025-01-31T10:41:07Z", "ann", "desk7", "dnp-configure", "tcp://10.1.2.3:4001", "", "send",
                         "failed", "/srv/a,b.dnp", "", "", 0, 0.5, "=HYPERLINK(\"x\")", "Line trace\nframes"};
    EXPECT_EQ(historyCsv({record}),
              "time,user,host,program,device,address,action,outcome,config,image_sha256,panel_sha256,differing_words,"
              "seconds,message\r\n"
              "2025-01-31T10:41:07Z,ann,desk7,dnp-configure,tcp://10.1.2.3:4001,,send,failed,\"/srv/a,b.dnp\",,,0,0.5,"
              "\"'=HYPERLINK(\"\"x\"\")\"\r\n");
    EXPECT_TRUE(historyCsv({record}, true).endsWith(",\"Line trace\nframes\"\r\n"));
    EXPECT_TRUE(historyCsv({record}, true).startsWith("time,user,host,program,device,address,action,outcome,config,"
                                                      "image_sha256,panel_sha256,differing_words,seconds,message,trace\r\n"));
}

// --- the names of a store ---

struct PlaceCase {
    const char* text;
    HistoryKind kind;
    const char* name;  // the place's name, or the refusal
    const char* host = "";
    int port = 5432;
    const char* user = "";
    const char* database = "";
    const char* sslMode = "";
};

const PlaceCase kPlaces[] = {
    {"off", HistoryKind::Off, "off"},
    {" OFF ", HistoryKind::Off, "off"},
    // "@" stands for a temporary folder; DNP.ini's folder is @/settings.
    {"team.sqlite", HistoryKind::Sqlite, "@/settings/team.sqlite"},
    {"@/elsewhere/history.db", HistoryKind::Sqlite, "@/elsewhere/history.db"},
    {"postgresql://dnp@db.example:5433/history?sslmode=require", HistoryKind::Postgres,
     "postgresql://dnp@db.example:5433/history?sslmode=require", "db.example", 5433, "dnp", "history", "require"},
    {"postgres://ann@10.0.0.5/audit", HistoryKind::Postgres, "postgres://ann@10.0.0.5/audit", "10.0.0.5", 5432, "ann",
     "audit"},
};

struct RefusedPlace {
    const char* text;
    const char* refusal;
};
const RefusedPlace kRefusedPlaces[] = {
    {"postgresql://dnp:hunter2@db.example/history",
     "the history postgresql://dnp@db.example/history does not parse: a password is never written in it; put it in "
     "~/.pgpass or PGPASSFILE (postgresql://USER@HOST:PORT/DBNAME)"},
    {"postgresql://db.example/history",
     "the history postgresql://db.example/history does not parse: it names no user (postgresql://USER@HOST:PORT/DBNAME)"},
    {"postgresql://dnp@db.example",
     "the history postgresql://dnp@db.example does not parse: it names no database (postgresql://USER@HOST:PORT/DBNAME)"},
    {"postgresql://dnp@db.example/h?sslmode=maybe",
     "the history postgresql://dnp@db.example/h does not parse: sslmode takes disable, allow, prefer, require, "
     "verify-ca, verify-full (postgresql://USER@HOST:PORT/DBNAME)"},
    {"postgresql://dnp@db.example/h?password=x",
     "the history postgresql://dnp@db.example/h does not parse: it takes no 'password' (postgresql://USER@HOST:PORT/DBNAME)"},
    {"mysql://dnp@db.example/h",
     "the history mysql:// is none the program knows: an SQLite file, postgresql://USER@HOST:PORT/DBNAME or off"},
};

TEST(HistoryPlaces, EachTextNamesItsStore)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("settings");
    const auto inDir = [&dir](const char* text) { return QString::fromUtf8(text).replace(QRegularExpression("^@"), dir.path()); };
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.text);
        const Result<HistoryPlace> place = historyPlace(inDir(c.text), folder);
        ASSERT_TRUE(place) << place.error().message.toStdString();
        EXPECT_EQ(place->kind, c.kind);
        EXPECT_EQ(place->name, inDir(c.name));
        EXPECT_EQ(place->path, c.kind == HistoryKind::Sqlite ? inDir(c.name) : "");
        EXPECT_EQ(place->host, c.host);
        EXPECT_EQ(place->port, c.port);
        EXPECT_EQ(place->user, c.user);
        EXPECT_EQ(place->database, c.database);
        EXPECT_EQ(place->sslMode, c.sslMode);
    }
    // Nothing named: the default file under the user's data folder.
    EXPECT_EQ(historyPlace(QString(), folder)->path,
              qEnvironmentVariable("XDG_DATA_HOME") + "/DNP Configure/history.sqlite");
    for (const RefusedPlace& r : kRefusedPlaces) {
        SCOPED_TRACE(r.text);
        const Result<HistoryPlace> place = historyPlace(QString::fromUtf8(r.text), folder);
        ASSERT_FALSE(place);
        EXPECT_EQ(place.error().message, r.refusal);
        // The store that does not parse fails each use with why.
        History history(place);
        EXPECT_EQ(history.record(HistoryRecord{}).error().message, r.refusal);
    }
}

// --- the store, on both kinds ---

enum class Backend { Sqlite, Postgres };

// A record of a panel command at `time` (the seconds of a fixed minute).
HistoryRecord record(int second, const QString& device, const QString& address, const QString& action,
                     const QString& outcome, const QString& image = {}, const QString& panel = {},
                     const QString& config = {})
{
    return {QStringLiteral("2025-01-31T10:41:%1Z").arg(second, 2, 10, QLatin1Char('0')),
            "ann", "desk7", "dnpcfg", device, address, action, outcome, config, image, panel, 0, 1.7,
            QStringLiteral("%1 %2").arg(action, outcome), QStringLiteral("Line trace of the %1:\n  frames").arg(action)};
}

class HistoryStore : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (GetParam() == Backend::Sqlite) {
            text = dir.filePath("history.sqlite");
            return;
        }
        if (test::PostgresServer::programFolder().isEmpty())
            GTEST_SKIP() << "the PostgreSQL server's programs (initdb, pg_ctl) are not installed; scripts/setup.sh "
                            "installs Debian's postgresql";
        const QString why = server.start(dir.path());
        ASSERT_EQ(why, "");
        text = server.url();
    }

    Result<HistoryPlace> place() const { return historyPlace(text, dir.path()); }

    // A statement run on the store past the history (a store another program changed).
    void runDirectly(const QString& statement)
    {
        const HistoryPlace p = place().value();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(p.kind == HistoryKind::Sqlite ? "QSQLITE" : "QPSQL", "direct");
            db.setDatabaseName(p.kind == HistoryKind::Sqlite ? p.path : p.database);
            db.setHostName(p.host);
            db.setPort(p.port);
            db.setUserName(p.user);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase("direct");
    }

    QTemporaryDir dir;
    test::PostgresServer server;
    QString text;
};

INSTANTIATE_TEST_SUITE_P(Backends, HistoryStore, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
                         });

TEST_P(HistoryStore, RecordsComeBackNewestFirstAndAsTheyWereWritten)
{
    // Texts are bound, never spliced into a statement.
    HistoryRecord odd = record(5, "/dev/ttyS0", "", "send", "ok", kZeroImageSha, kZeroImageSha, "/srv/o'neil.dnp");
    odd.message = QStringLiteral("'); DROP TABLE dnp_history; -- ünïcødé ✓ \"quoted\"");
    const std::vector<HistoryRecord> written = {
        record(1, "/dev/ttyS0", "", "retrieve", "failed"),
        odd,
        record(9, "tcp://10.1.2.3:4001", "7", "verify", "differs", kZeroImageSha, kCountingImageSha),
        record(9, "tcp://10.1.2.3:4001", "8", "test", "ok"),
    };
    {
        History history(place());
        ASSERT_TRUE(history.record(written[0]));
        ASSERT_TRUE(history.record(std::span(written).subspan(1)));
    }
    History history(place());  // opened again: what was written is there
    const auto times = [&](const HistoryFilter& filter) {
        QStringList seen;
        const Result<std::vector<HistoryRecord>> records = history.records(filter);
        EXPECT_TRUE(records) << records.error().message.toStdString();
        for (const HistoryRecord& r : records.value())
            seen << r.time.mid(17, 2) + r.address;
        return seen;
    };
    const Result<std::vector<HistoryRecord>> all = history.records({});
    ASSERT_TRUE(all) << all.error().message.toStdString();
    EXPECT_EQ(*all, (std::vector<HistoryRecord>{written[3], written[2], written[1], written[0]}));

    struct FilterCase {
        const char* what;
        HistoryFilter filter;
        QStringList times;  // second, then address
    };
    const FilterCase filters[] = {
        {"a device", {.device = "/dev/ttyS0"}, {"05", "01"}},
        {"no addressing", {.address = ""}, {"05", "01"}},
        {"an address", {.address = "7"}, {"097"}},
        {"an action", {.action = "verify"}, {"097"}},
        {"an outcome", {.outcome = "ok"}, {"098", "05"}},
        {"a day on", {.since = QDate(2025, 1, 31)}, {"098", "097", "05", "01"}},
        {"a day after", {.since = QDate(2025, 2, 1)}, {}},
        {"the newest two", {.limit = 2}, {"098", "097"}},
        {"a device and an outcome", {.device = "tcp://10.1.2.3:4001", .outcome = "differs"}, {"097"}},
    };
    for (const FilterCase& c : filters) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(times(c.filter), c.times);
    }
}

TEST_P(HistoryStore, PanelsTellWhatEachHoldsByItsLastSendAndLastRead)
{
    History history(place());
    const QString a = kZeroImageSha;
    const QString b = kCountingImageSha;
    ASSERT_TRUE(history.record(std::vector<HistoryRecord>{
        // Sent with its read-back, then verified: matches.
        record(1, "/dev/ttyS0", "", "send", "ok", a, a, "/srv/a.dnp"),
        record(2, "/dev/ttyS0", "", "verify", "ok", a, a, "/srv/a.dnp"),
        // Sent without a read-back, then another image retrieved: differs.
        record(1, "tcp://h:1", "1", "send", "ok", a, "", "/srv/a.dnp"),
        record(3, "tcp://h:1", "1", "retrieve", "ok", "", b, "/srv/r.dnp"),
        // A verify that read nothing: unknown.
        record(1, "tcp://h:1", "2", "verify", "failed", a),
        // A send that stopped short after a good one: the good one counts.
        record(1, "tcp://h:1", "3", "send", "ok", b, b, "/srv/b.dnp"),
        record(4, "tcp://h:1", "3", "send", "incomplete", a, "", "/srv/a.dnp"),
        // A verify that found differences read the panel too.
        record(1, "tcp://h:1", "4", "send", "ok", a, a, "/srv/a.dnp"),
        record(5, "tcp://h:1", "4", "verify", "differs", a, b, "/srv/a.dnp"),
        // Read, never sent to: unknown.
        record(6, "tcp://h:1", "5", "retrieve", "ok", "", b, "/srv/r.dnp"),
    }));
    const Result<std::vector<PanelHolding>> panels = history.panels();
    ASSERT_TRUE(panels) << panels.error().message.toStdString();
    const QString t = QStringLiteral("2025-01-31T10:41:0%1Z");
    EXPECT_EQ(*panels, (std::vector<PanelHolding>{
                           {"/dev/ttyS0", "", t.arg(1), a, t.arg(2), a, "matches", "/srv/a.dnp"},
                           {"tcp://h:1", "1", t.arg(1), a, t.arg(3), b, "differs", "/srv/a.dnp"},
                           {"tcp://h:1", "2", "", "", "", "", "unknown", ""},
                           {"tcp://h:1", "3", t.arg(1), b, t.arg(1), b, "matches", "/srv/b.dnp"},
                           {"tcp://h:1", "4", t.arg(1), a, t.arg(5), b, "differs", "/srv/a.dnp"},
                           {"tcp://h:1", "5", "", "", t.arg(6), b, "unknown", ""},
                       }));
    EXPECT_EQ(panelsCsv({panels->front()}),
              "device,address,last_sent,last_sent_sha256,last_read,last_read_sha256,state,config\r\n"
              "/dev/ttyS0,," + t.arg(1) + "," + a + "," + t.arg(2) + "," + a + ",matches,/srv/a.dnp\r\n");
}

TEST_P(HistoryStore, ANewerStoreIsRefusedAndLeftAsItIs)
{
    ASSERT_TRUE(History(place()).record(record(1, "/dev/ttyS0", "", "test", "ok")));
    runDirectly("UPDATE dnp_history_schema SET version = 2");
    History history(place());
    const QString refusal = place()->name + ": its records are of version 2, newer than this program's (1); it was left "
                                            "as it is";
    EXPECT_EQ(history.record(record(2, "/dev/ttyS0", "", "test", "ok")).error().message, refusal);
    EXPECT_EQ(history.check().error().message, refusal);
    runDirectly("UPDATE dnp_history_schema SET version = 1");
    const Result<std::vector<HistoryRecord>> records = History(place()).records({});
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 1u);
}

// The schema is made in one transaction: a step that fails leaves nothing of the others.
TEST_P(HistoryStore, AnOlderStoreIsBroughtUpToDateInOneTransaction)
{
    runDirectly("CREATE TABLE dnp_history_device (x INTEGER)");  // in the way of an index
    const Result<void> refused = History(place()).check();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.startsWith(place()->name + ": ")) << refused.error().message.toStdString();
    runDirectly("DROP TABLE dnp_history_device");
    // Nothing of the failed attempt is left in the way.
    History history(place());
    EXPECT_TRUE(history.check());
    EXPECT_TRUE(history.record(record(1, "/dev/ttyS0", "", "test", "ok")));
}

// Two processes write at the same time; none of their records is lost.
TEST_P(HistoryStore, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kEach = 150;
    const auto writeAll = [this](const QString& device) {
        History history(place());
        int failed = 0;
        for (int i = 0; i < kEach; ++i)
            failed += history.record(record(i % 60, device, "", "test", "ok")) ? 0 : 1;
        return failed;
    };
    ASSERT_TRUE(History(place()).check());  // made before, so that both find the same schema
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(std::min(writeAll("child"), 100));
    const int parentFailed = writeAll("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed " << WEXITSTATUS(status) << " records";
    EXPECT_EQ(parentFailed, 0);
    History history(place());
    EXPECT_EQ(history.records({.device = "child"})->size(), std::size_t(kEach));
    EXPECT_EQ(history.records({.device = "parent"})->size(), std::size_t(kEach));
}

// --- what only an SQLite file meets ---

class SqliteStore : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(SqliteStore, TheDefaultStoreIsMadeForItsOwnerOnly)
{
    const QString file = defaultHistoryPath();
    ASSERT_TRUE(History(historyPlace({}, dir.path())).record(record(1, "/dev/ttyS0", "", "test", "ok")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(SqliteStore, ACorruptFileIsNeverReplacedNorRepaired)
{
    const QString file = path("history.sqlite");
    QByteArray garbage;
    for (int i = 0; i < 200; ++i)
        garbage += "this is no database at all\n";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    History history(historyPlace(file, dir.path()));
    EXPECT_EQ(history.record(record(1, "/dev/ttyS0", "", "test", "ok")).error().message,
              file + ": file is not a database");
    EXPECT_EQ(history.records({}).error().message, file + ": file is not a database");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"history.sqlite"});
    // A folder where the file should be.
    ASSERT_TRUE(QDir().mkpath(path("folder.sqlite")));
    EXPECT_EQ(History(historyPlace(path("folder.sqlite"), dir.path())).check().error().message,
              path("folder.sqlite") + ": it is not a regular file");
}

TEST_F(SqliteStore, AFolderThatMayNotBeWrittenIsNamed)
{
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QString file = folder + "/history.sqlite";
    const auto attempt = [&] {
        return History(historyPlace(file, folder)).record(record(1, "/dev/ttyS0", "", "test", "ok")).error().message;
    };
    // The superuser may write anywhere: the attempt is made as a plain user.
    QString told;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const test::PlainUserRun run = test::asPlainUser(dir.path(), attempt);
        if (!run.skipped.isEmpty())
            GTEST_SKIP() << run.skipped.toStdString();
        told = run.told;
    } else {
        told = attempt();
    }
    EXPECT_EQ(told, file + ": it cannot be made: Permission denied");
}

// --- what only a PostgreSQL server meets ---

class PostgresStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (test::PostgresServer::programFolder().isEmpty())
            GTEST_SKIP() << "the PostgreSQL server's programs (initdb, pg_ctl) are not installed; scripts/setup.sh "
                            "installs Debian's postgresql";
        ASSERT_EQ(server.start(dir.path()), "");
    }
    QTemporaryDir dir;
    test::PostgresServer server;
};

TEST_F(PostgresStore, ARefusedPasswordAndAServerThatIsNotThereAreNamedNeverThePassword)
{
    const QString wrong = dir.filePath("wrong-pgpass");
    {
        QFile f(wrong);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("127.0.0.1:%1:*:dnp:not-the-password\n").arg(server.port()).toUtf8());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(wrong).constData(), 0600), 0);
    qputenv("PGPASSFILE", QFile::encodeName(wrong));
    const QString refused = History(historyPlace(server.url(), {})).check().error().message;
    qputenv("PGPASSFILE", QFile::encodeName(server.passFile()));
    EXPECT_TRUE(refused.startsWith(server.url() + ": ")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("password authentication failed for user \"dnp\"")) << refused.toStdString();
    EXPECT_FALSE(refused.contains("not-the-password"));
    EXPECT_FALSE(refused.contains('\n'));

    const QString nobody = QStringLiteral("postgresql://dnp@127.0.0.1:%1/postgres").arg(test::PostgresServer::freePort());
    const QString unreachable = History(historyPlace(nobody, {})).check().error().message;
    EXPECT_TRUE(unreachable.startsWith(nobody + ": ")) << unreachable.toStdString();
    EXPECT_TRUE(unreachable.contains("Connection refused")) << unreachable.toStdString();

    EXPECT_TRUE(History(historyPlace(server.url(), {})).check());
}

// The server restarted under an open history: the next record opens it again.
TEST_F(PostgresStore, ABrokenConnectionIsOpenedAgain)
{
    History history(historyPlace(server.url(), {}));
    ASSERT_TRUE(history.record(record(1, "/dev/ttyS0", "", "test", "ok")));
    ASSERT_EQ(server.restart(), "");
    EXPECT_TRUE(history.record(record(2, "/dev/ttyS0", "", "test", "ok")));
    EXPECT_EQ(history.records({})->size(), 2u);
}

}  // namespace
