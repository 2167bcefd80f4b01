// The history's store: the names of a store, and the store itself, the same tests on an
// SQLite file in the test's folder and on a PostgreSQL server of the test's own (records,
// filters, panels, versions, the chain); then what only one kind of store meets (the file
// rule, a corrupt file, a read-only folder, a store tried again after a delay; a refused
// password, the server's notices).

#include "history/HistoryStore.h"

#include "support/PlainUser.h"
#include "support/PostgresServer.h"
#include "support/SharedFolderCases.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dnp;

namespace {

constexpr char kNoServer[] =
    "the PostgreSQL server's programs (initdb, pg_ctl) are not installed; scripts/setup.sh installs Debian's postgresql";
const QString kShaA = QString(64, QLatin1Char('a'));
const QString kShaB = QString(64, QLatin1Char('b'));

// A record of a panel command ended at `time` ("09": 10:41:09 on 2025-01-31).
HistoryRecord record(const QString& time, const QString& device, const QString& address, const QString& action,
                     const QString& outcome, const QString& image = {}, const QString& panel = {},
                     const QString& config = {})
{
    return {time.size() == 2 ? QStringLiteral("2025-01-31T10:41:%1Z").arg(time) : time,
            "ann", "desk7", "dnpcfg", device, address, action, outcome, config, image, panel, 0, 1.7,
            QStringLiteral("%1 %2").arg(action, outcome), QStringLiteral("Line trace of the %1:\n  frames").arg(action)};
}

// --- the names of a store ---

struct PlaceCase {
    const char* text;
    HistoryKind kind;
    const char* name;  // the place's name; "@" the test's folder, DNP.ini's folder is @/settings
    const char* host = "";
    int port = 5432;
    const char* user = "";
    const char* database = "";
    const char* sslMode = "";
    const char* sslRootCert = "";
};

const PlaceCase kPlaces[] = {
    {"off", HistoryKind::Off, "off"},
    {" OFF ", HistoryKind::Off, "off"},
    {"team.sqlite", HistoryKind::Sqlite, "@/settings/team.sqlite"},
    {"@/elsewhere/history.db", HistoryKind::Sqlite, "@/elsewhere/history.db"},
    {"@/a=b.sqlite", HistoryKind::Sqlite, "@/a=b.sqlite"},
    {"postgresql://dnp@db.example:5433/history?sslmode=require", HistoryKind::Postgres,
     "postgresql://dnp@db.example:5433/history?sslmode=require", "db.example", 5433, "dnp", "history", "require"},
    {"postgres://ann@10.0.0.5/audit", HistoryKind::Postgres, "postgres://ann@10.0.0.5/audit", "10.0.0.5", 5432, "ann",
     "audit"},
    {"postgresql://dnp@db.example/h?sslmode=verify-full&sslrootcert=ca.pem", HistoryKind::Postgres,
     "postgresql://dnp@db.example/h?sslmode=verify-full&sslrootcert=ca.pem", "db.example", 5432, "dnp", "h",
     "verify-full", "@/settings/ca.pem"},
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
    {"postgresql://dnp@db.example/h?password=hunter2",
     "the history postgresql://dnp@db.example/h does not parse: it takes no 'password' (postgresql://USER@HOST:PORT/DBNAME)"},
    {"mysql://dnp@db.example/h",
     "the history mysql:// is none the program knows: an SQLite file, postgresql://USER@HOST:PORT/DBNAME or off"},
    {"host=db.example user=dnp password=hunter2", "the history is named by a connection string (KEY=VALUE ...), which "
                                                  "is not taken: name an SQLite file, postgresql://USER@HOST:PORT/DBNAME or off"},
    {"password=hunter2", "the history is named by a connection string (KEY=VALUE ...), which is not taken: name an "
                         "SQLite file, postgresql://USER@HOST:PORT/DBNAME or off"},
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
        EXPECT_FALSE(place->made);
        EXPECT_EQ((QStringList{place->host, place->user, place->database, place->sslMode, place->sslRootCert}),
                  (QStringList{c.host, c.user, c.database, c.sslMode, inDir(c.sslRootCert)}));
        EXPECT_EQ(place->port, c.port);
    }
    // Nothing named: the default file under the user's data folder, its folders made.
    const Result<HistoryPlace> byDefault = historyPlace(QString(), folder);
    EXPECT_EQ(byDefault->path, qEnvironmentVariable("XDG_DATA_HOME") + "/DNP Configure/history.sqlite");
    EXPECT_TRUE(byDefault->made);
    for (const RefusedPlace& r : kRefusedPlaces) {
        SCOPED_TRACE(r.text);
        const Result<HistoryPlace> place = historyPlace(QString::fromUtf8(r.text), folder);
        ASSERT_FALSE(place);
        EXPECT_EQ(place.error().message, r.refusal);
        // The store that does not parse fails each use with why, and makes no file.
        History history(place);
        EXPECT_EQ(history.record(HistoryRecord{}).error().message, r.refusal);
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// --- the store, on both kinds ---

enum class Backend { Sqlite, Postgres };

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
            GTEST_SKIP() << kNoServer;
        ASSERT_EQ(server.start(dir.path()), "");
        text = server.url();
    }

    Result<HistoryPlace> place() const { return historyPlace(text, dir.path()); }
    bool sqlite() const { return GetParam() == Backend::Sqlite; }

    // Statements run on the store past the history (a store another program changed).
    void runDirectly(const QStringList& statements)
    {
        const HistoryPlace p = place().value();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(sqlite() ? "QSQLITE" : "QPSQL", "direct");
            db.setDatabaseName(sqlite() ? p.path : p.database);
            db.setHostName(p.host);
            db.setPort(p.port);
            db.setUserName(p.user);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            for (const QString& statement : statements)
                EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase("direct");
    }
    QString chainState()
    {
        const Result<ChainCheck> chain = History(place()).checkChain();
        return chain ? chainCheckText(*chain) : chain.error().message;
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
    HistoryRecord odd = record("05", "/dev/ttyS0", "", "send", "ok", kShaA, kShaA, "/srv/o'neil.dnp");
    odd.message = QStringLiteral("'); DROP TABLE dnp_history; -- ünïcødé ✓ \"quoted\"");
    odd.readBack = "yes";
    const std::vector<HistoryRecord> written = {
        record("01", "/dev/ttyS0", "", "retrieve", "failed"),
        odd,
        record("09", "tcp://10.1.2.3:4001", "7", "verify", "differs", kShaA, kShaB),
        record("09", "tcp://10.1.2.3:4001", "8", "test", "ok"),
        record("2025-01-31T00:00:00Z", "/dev/ttyS1", "", "test", "ok"),  // the first moment of the day
        record("2025-01-30T23:59:59Z", "/dev/ttyS1", "", "test", "ok"),  // the last of the day before
    };
    {
        History history(place());
        ASSERT_TRUE(history.record(written[0]));
        ASSERT_TRUE(history.record(std::span(written).subspan(1)));
    }
    History history(place());  // opened again: what was written is there
    const auto seen = [&](const HistoryFilter& filter) {
        QStringList tags;  // each record's second, then its address
        const Result<std::vector<HistoryRecord>> records = history.records(filter);
        EXPECT_TRUE(records) << records.error().message.toStdString();
        for (const HistoryRecord& r : records.value())
            tags << r.time.mid(17, 2) + r.address;
        return tags;
    };
    const Result<std::vector<HistoryRecord>> all = history.records({});
    ASSERT_TRUE(all) << all.error().message.toStdString();
    EXPECT_EQ(*all, (std::vector<HistoryRecord>{written[3], written[2], written[1], written[0], written[4], written[5]}));

    struct FilterCase {
        const char* what;
        HistoryFilter filter;
        QStringList tags;
    };
    const FilterCase filters[] = {
        {"a device", {.device = "/dev/ttyS0"}, {"05", "01"}},
        {"no addressing", {.address = ""}, {"05", "01", "00", "59"}},
        {"an address", {.address = "7"}, {"097"}},
        {"an action", {.action = "verify"}, {"097"}},
        {"an outcome", {.outcome = "ok"}, {"098", "05", "00", "59"}},
        {"a day on, from its first moment", {.since = QDate(2025, 1, 31)}, {"098", "097", "05", "01", "00"}},
        {"a day after", {.since = QDate(2025, 2, 1)}, {}},
        {"the newest", {.limit = 1}, {"098"}},
        {"the newest two", {.limit = 2}, {"098", "097"}},
        {"a device and an outcome", {.device = "tcp://10.1.2.3:4001", .outcome = "differs"}, {"097"}},
    };
    for (const FilterCase& c : filters) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(seen(c.filter), c.tags);
    }
}

TEST_P(HistoryStore, PanelsTellWhatEachHoldsByItsLastSendAndLastRead)
{
    const QString a = kShaA;
    const QString b = kShaB;
    const auto at = [](const char* address, const char* time, const char* action, const char* outcome,
                       const QString& image, const QString& panel, const char* config = "/srv/a.dnp") {
        return record(time, "tcp://h:1", address, action, outcome, image, panel, config);
    };
    ASSERT_TRUE(History(place()).record(std::vector<HistoryRecord>{
        // Sent with its read-back, then verified: matches.
        record("01", "/dev/ttyS0", "", "send", "ok", a, a, "/srv/a.dnp"),
        record("02", "/dev/ttyS0", "", "verify", "ok", a, a, "/srv/a.dnp"),
        // Sent without a read-back, then another image retrieved: differs.
        at("1", "01", "send", "ok", a, ""),
        at("1", "03", "retrieve", "ok", "", b, "/srv/r.dnp"),
        // A verify that read nothing: unknown.
        at("2", "01", "verify", "failed", a, ""),
        // A send that stopped after the panel took messages, after a good one: incomplete.
        at("3", "01", "send", "ok", b, b, "/srv/b.dnp"),
        at("3", "04", "send", "incomplete", a, ""),
        // A verify that found differences read the panel too.
        at("4", "01", "send", "ok", a, a),
        at("4", "05", "verify", "differs", a, b),
        // Read, never sent to: unknown.
        at("5", "06", "retrieve", "ok", "", b, "/srv/r.dnp"),
        // Stopped short, then a full read found what was last sent: matches.
        at("6", "01", "send", "ok", a, a),
        at("6", "02", "send", "incomplete", b, ""),
        at("6", "03", "verify", "ok", a, a),
        // An older record of a send that stopped (cancelled) stays as it is.
        at("7", "01", "send", "ok", a, a),
        at("7", "02", "send", "cancelled", b, ""),
        // Stopped short and never sent whole; a read since finds nothing to match.
        at("8", "01", "send", "incomplete", a, ""),
        at("8", "02", "retrieve", "ok", "", b, "/srv/r.dnp"),
    }));
    const Result<std::vector<PanelHolding>> panels = History(place()).panels();
    ASSERT_TRUE(panels) << panels.error().message.toStdString();
    const QString t = QStringLiteral("2025-01-31T10:41:0%1Z");
    const QString tcp = QStringLiteral("tcp://h:1");
    EXPECT_EQ(*panels, (std::vector<PanelHolding>{
                           {"/dev/ttyS0", "", t.arg(1), a, t.arg(2), a, "matches", "/srv/a.dnp"},
                           {tcp, "1", t.arg(1), a, t.arg(3), b, "differs", "/srv/a.dnp"},
                           {tcp, "2", "", "", "", "", "unknown", ""},
                           {tcp, "3", t.arg(1), b, t.arg(1), b, "incomplete", "/srv/b.dnp"},
                           {tcp, "4", t.arg(1), a, t.arg(5), b, "differs", "/srv/a.dnp"},
                           {tcp, "5", "", "", t.arg(6), b, "unknown", ""},
                           {tcp, "6", t.arg(1), a, t.arg(3), a, "matches", "/srv/a.dnp"},
                           {tcp, "7", t.arg(1), a, t.arg(1), a, "matches", "/srv/a.dnp"},
                           {tcp, "8", "", "", t.arg(2), b, "incomplete", ""},
                       }));
    QStringList drifted;
    for (const PanelHolding& h : *panels)
        if (holdingDrifted(h))
            drifted << h.address;
    EXPECT_EQ(drifted, (QStringList{"1", "3", "4", "8"}));
    EXPECT_EQ(panelsCsv({panels->front()}),
              "device,address,last_sent,last_sent_sha256,last_read,last_read_sha256,state,config\r\n"
              "/dev/ttyS0,," + t.arg(1) + "," + a + "," + t.arg(2) + "," + a + ",matches,/srv/a.dnp\r\n");
}

TEST_P(HistoryStore, ANewerStoreIsRefusedAndLeftAsItIs)
{
    ASSERT_TRUE(History(place()).record(record("01", "/dev/ttyS0", "", "test", "ok")));
    runDirectly({"UPDATE dnp_history_schema SET version = 3"});
    History history(place());
    const QString refusal = place()->name + ": its records are of version 3, newer than this program's (2); it was left "
                                            "as it is";
    EXPECT_EQ(history.record(record("02", "/dev/ttyS0", "", "test", "ok")).error().message, refusal);
    EXPECT_EQ(history.check().error().message, refusal);
    runDirectly({"UPDATE dnp_history_schema SET version = 2"});
    EXPECT_EQ(History(place()).records({})->size(), 1u);
}

// The schema is made in one transaction: a step that fails leaves nothing of the others.
TEST_P(HistoryStore, ANewStoreIsMadeInOneTransaction)
{
    runDirectly({"CREATE TABLE dnp_panels (x INTEGER)"});  // in the way of the last step
    const Result<void> refused = History(place()).check();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.startsWith(place()->name + ": ")) << refused.error().message.toStdString();
    runDirectly({"DROP TABLE dnp_panels"});
    History history(place());
    EXPECT_TRUE(history.check());
    EXPECT_TRUE(history.record(record("01", "/dev/ttyS0", "", "test", "ok")));
}

// A store of the previous version: each send says whether it was read back, the records
// are chained from the first, the panels are known, in the one transaction that brings
// it up to date.
TEST_P(HistoryStore, AStoreOfThePreviousVersionIsBroughtUpToDate)
{
    const QString id = sqlite() ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY";
    const QString v1Record = "INSERT INTO dnp_history (ended, user_name, host, program, device, address, action, outcome, "
                             "config, image_sha256, panel_sha256, differing_words, seconds, message, trace) VALUES "
                             "('2025-01-31T10:41:0%1Z', 'ann', 'desk7', 'dnpcfg', '/dev/ttyS0', '', '%2', 'ok', "
                             "'/srv/a.dnp', '" + kShaA + "', '%3', 0, 1.7, 'm', 't')";
    runDirectly({"CREATE TABLE dnp_history_schema (version INTEGER NOT NULL)",
                 "INSERT INTO dnp_history_schema (version) VALUES (1)",
                 "CREATE TABLE dnp_history (id " + id + ", ended TEXT NOT NULL, user_name TEXT NOT NULL, host TEXT NOT "
                 "NULL, program TEXT NOT NULL, device TEXT NOT NULL, address TEXT NOT NULL, action TEXT NOT NULL, "
                 "outcome TEXT NOT NULL, config TEXT NOT NULL, image_sha256 TEXT NOT NULL, panel_sha256 TEXT NOT "
                 "NULL, differing_words INTEGER NOT NULL, seconds REAL NOT NULL, message TEXT NOT NULL, trace TEXT "
                 "NOT NULL)",
                 v1Record.arg("1", "send", kShaA), v1Record.arg("2", "send", ""), v1Record.arg("3", "verify", kShaB)});
    History history(place());
    const Result<std::vector<HistoryRecord>> records = history.records({});
    ASSERT_TRUE(records) << records.error().message.toStdString();
    QStringList readBack;
    for (const HistoryRecord& r : *records)
        readBack << r.action + ":" + r.readBack;
    EXPECT_EQ(readBack, (QStringList{"verify:", "send:no", "send:yes"}));
    EXPECT_EQ(history.panels()->front().state, "differs");
    EXPECT_EQ(chainState(), "The history's chain is whole: 3 records.");
    ASSERT_TRUE(history.record(record("04", "/dev/ttyS0", "", "test", "ok")));
    EXPECT_EQ(chainState(), "The history's chain is whole: 4 records.");
}

// Each record's SHA-256 over its fields and the record before it: a record changed,
// removed or inserted out of turn is named.
TEST_P(HistoryStore, TheChainNamesTheFirstRecordChangedRemovedOrInsertedOutOfTurn)
{
    EXPECT_EQ(chainState(), "The history's chain is whole: 0 records.");
    for (const char* second : {"01", "02", "03", "04"})
        ASSERT_TRUE(History(place()).record(record(second, "/dev/ttyS0", "", "send", "failed")));
    EXPECT_EQ(chainState(), "The history's chain is whole: 4 records.");
    const QString changed = "The history was changed: record 2 (2025-01-31T10:41:02Z, send on /dev/ttyS0) is not as it "
                            "was written.";
    runDirectly({"UPDATE dnp_history SET outcome = 'ok' WHERE id = 2", "UPDATE dnp_history SET seconds = 1.75 WHERE id = 3"});
    EXPECT_EQ(chainState(), changed);
    runDirectly({"UPDATE dnp_history SET outcome = 'failed' WHERE id = 2"});
    EXPECT_EQ(chainState(), "The history was changed: record 3 (2025-01-31T10:41:03Z, send on /dev/ttyS0) is not as it "
                            "was written.");
    runDirectly({"UPDATE dnp_history SET seconds = 1.7 WHERE id = 3", "DELETE FROM dnp_history WHERE id = 2"});
    EXPECT_EQ(chainState(), "The history was changed: a record before record 3 (2025-01-31T10:41:03Z, send on "
                            "/dev/ttyS0) was removed.");
    // A record made to look chained, put in before the first.
    const HistoryRecord forged = record("00", "/dev/ttyS0", "", "send", "ok");
    runDirectly({QStringLiteral("DELETE FROM dnp_history WHERE id > 1"),
                 QStringLiteral("INSERT INTO dnp_history (id, ended, user_name, host, program, device, address, action, "
                                "outcome, config, image_sha256, panel_sha256, differing_words, seconds, message, trace, "
                                "read_back, previous_sha256, record_sha256) VALUES (0, '%1', 'ann', 'desk7', 'dnpcfg', "
                                "'/dev/ttyS0', '', 'send', 'ok', '', '', '', 0, 1.7, 'send ok', '%2', '', '%3', '%4')")
                     .arg(forged.time, forged.trace, kChainStart, recordSha256(kChainStart, forged))});
    EXPECT_EQ(chainState(), "The history was changed: record 0 (2025-01-31T10:41:00Z, send on /dev/ttyS0) was inserted "
                            "out of turn.");
}

// Two processes write at the same time; none of their records is lost, the chain whole.
TEST_P(HistoryStore, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kEach = 150;
    const auto writeAll = [this](const QString& device) {
        History history(place());
        int failed = 0;
        for (int i = 0; i < kEach; ++i)
            failed += history.record(record(QStringLiteral("%1").arg(i % 60, 2, 10, QLatin1Char('0')), device, "", "test",
                                            "ok"))
                          ? 0
                          : 1;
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
    EXPECT_EQ(chainState(), "The history's chain is whole: 300 records.");
}

// --- what only an SQLite file meets: the file rule, and files that are no store ---

class SqliteStore : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    static struct stat statOf(const QString& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st;
    }
    static QString outcome(const Result<void>& result) { return result ? QStringLiteral("ok") : result.error().message; }
    QTemporaryDir dir;
};

// The superuser with a user's HOME (sudo -E): the default store and the folders it makes
// are that user's, the folders 0700 and the store 0600 whatever the umask.
TEST_F(SqliteStore, TheDefaultStoreIsItsUsersAndTheirsAlone)
{
    const bool root = ::geteuid() == 0;
    const QString home = path("home");
    ASSERT_TRUE(QDir().mkpath(home));
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), test::kPlainUser, test::kPlainGroup), 0);
    }
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray previousHome = qgetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home));
    const mode_t mask = ::umask(0);
    History history(historyPlace({}, dir.path()));  // kept open: its log is there too
    const Result<void> recorded = history.record(record("01", "/dev/ttyS0", "", "test", "ok"));
    ::umask(mask);
    qputenv("XDG_DATA_HOME", data);
    qputenv("HOME", previousHome);
    ASSERT_TRUE(recorded) << recorded.error().message.toStdString();
    const uid_t user = root ? test::kPlainUser : ::geteuid();
    for (const char* made : {".local", ".local/share", ".local/share/DNP Configure",
                             ".local/share/DNP Configure/history.sqlite", ".local/share/DNP Configure/history.sqlite-wal"}) {
        SCOPED_TRACE(made);
        const struct stat st = statOf(home + "/" + made);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u);
    }
}

TEST_F(SqliteStore, WithoutAFolderForTheDefaultStoreNothingIsRecordedSaidOnce)
{
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray home = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", "data");  // relative: ignored
    qunsetenv("HOME");
    History history(historyPlace({}, dir.path()));
    const QString nowhere = "there is no folder for the history: neither XDG_DATA_HOME nor HOME names one";
    EXPECT_EQ(outcome(history.record(record("01", "/dev/ttyS0", "", "test", "ok"))), nowhere);
    EXPECT_EQ(outcome(history.record(record("02", "/dev/ttyS0", "", "test", "ok"))), "ok");
    EXPECT_EQ(outcome(history.check()), nowhere);
    qputenv("XDG_DATA_HOME", data);
    qputenv("HOME", home);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(SqliteStore, ANamedStoreWhoseFolderIsMissingIsRefusedNamingIt)
{
    const QString file = path("unmounted/dnp/history.sqlite");
    History history(historyPlace(file, dir.path()));
    EXPECT_EQ(outcome(history.record(record("01", "/dev/ttyS0", "", "test", "ok"))),
              file + " cannot be made: its folder " + path("unmounted/dnp") + " does not exist");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(SqliteStore, WhatAnotherUserLeftInASharedFolderIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make files of another user";
    for (std::size_t i = 0; i < std::size(test::kSharedFolderCases); ++i) {
        const test::SharedFolderCase& c = test::kSharedFolderCases[i];
        SCOPED_TRACE(c.what);
        const auto [entry, file] = test::makeSharedFolderCase(dir.path(), i, kHistoryFileName, {});
        EXPECT_EQ(outcome(History(historyPlace(entry, {})).check()),
                  c.refused ? test::sharedFolderRefusal(c, entry) : QStringLiteral("ok"));
        EXPECT_EQ(statOf(file).st_size == 0, c.refused);
    }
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
    EXPECT_EQ(outcome(history.record(record("01", "/dev/ttyS0", "", "test", "ok"))), file + ": file is not a database");
    EXPECT_EQ(history.records({}).error().message, file + ": file is not a database");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"history.sqlite"});
    // A folder where the file should be.
    ASSERT_TRUE(QDir().mkpath(path("folder.sqlite")));
    EXPECT_EQ(outcome(History(historyPlace(path("folder.sqlite"), dir.path())).check()),
              path("folder.sqlite") + " is not a regular file");
}

TEST_F(SqliteStore, AFolderThatMayNotBeWrittenIsNamed)
{
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QString file = folder + "/history.sqlite";
    const auto attempt = [&] { return outcome(History(historyPlace(file, folder)).record(record("01", "d", "", "test", "ok"))); };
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
    EXPECT_EQ(told, file + " cannot be made: Permission denied");
}

// A store that could not be opened is not tried again for each record; once the delay
// has passed by the clock, a store that works again records.
TEST_F(SqliteStore, AFailedOpenIsTriedAgainOnlyAfterTheDelay)
{
    const QString file = path("history.sqlite");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    qint64 now = 0;
    History history(historyPlace(file, {}), [&now] { return now; });
    const QString corrupt = file + ": file is not a database";
    EXPECT_EQ(outcome(history.record(record("01", "/dev/ttyS0", "", "test", "ok"))), corrupt);
    ASSERT_TRUE(QFile::remove(file));
    now += History::kReopenAfterMs - 1;
    EXPECT_EQ(outcome(history.record(record("02", "/dev/ttyS0", "", "test", "ok"))), corrupt);
    EXPECT_FALSE(QFile::exists(file));  // not even looked at
    now += 1;
    EXPECT_EQ(outcome(history.record(record("03", "/dev/ttyS0", "", "test", "ok"))), "ok");
    EXPECT_EQ(history.records({})->size(), 1u);
}

// --- what only a PostgreSQL server meets ---

class PostgresStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (test::PostgresServer::programFolder().isEmpty())
            GTEST_SKIP() << kNoServer;
    }
    QString start() { return server.start(dir.path()); }
    QString outcome(const Result<void>& result) const { return result ? QStringLiteral("ok") : result.error().message; }
    QTemporaryDir dir;
    test::PostgresServer server;
};

TEST_F(PostgresStore, ARefusedPasswordAndAServerThatIsNotThereAreNamedNeverThePassword)
{
    ASSERT_EQ(start(), "");
    const QString wrong = dir.filePath("wrong-pgpass");
    {
        QFile f(wrong);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("127.0.0.1:%1:*:dnp:not-the-password\n").arg(server.port()).toUtf8());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(wrong).constData(), 0600), 0);
    qputenv("PGPASSFILE", QFile::encodeName(wrong));
    const QString refused = outcome(History(historyPlace(server.url(), {})).check());
    // A password file others may read: the client would pass it over with a warning of
    // its own; it is refused before any connection.
    ASSERT_EQ(::chmod(QFile::encodeName(wrong).constData(), 0644), 0);
    const QString loose = outcome(History(historyPlace(server.url(), {})).check());
    qputenv("PGPASSFILE", QFile::encodeName(server.passFile()));
    EXPECT_TRUE(refused.startsWith(server.url() + ": ")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("password authentication failed for user \"dnp\"")) << refused.toStdString();
    EXPECT_FALSE(refused.contains("not-the-password"));
    EXPECT_FALSE(refused.contains('\n'));
    EXPECT_EQ(loose, server.url() + ": the password file " + wrong +
                         " may be read by others (mode 0644); the PostgreSQL client would not use it: make it 0600");

    const QString nobody = QStringLiteral("postgresql://dnp@127.0.0.1:%1/postgres").arg(test::PostgresServer::freePort());
    const QString unreachable = outcome(History(historyPlace(nobody, {})).check());
    EXPECT_TRUE(unreachable.startsWith(nobody + ": ")) << unreachable.toStdString();
    EXPECT_TRUE(unreachable.contains("Connection refused")) << unreachable.toStdString();

    EXPECT_EQ(outcome(History(historyPlace(server.url(), {})).check()), "ok");
}

// The server restarted under an open history: the next record opens it again.
TEST_F(PostgresStore, ABrokenConnectionIsOpenedAgain)
{
    ASSERT_EQ(start(), "");
    History history(historyPlace(server.url(), {}));
    ASSERT_TRUE(history.record(record("01", "/dev/ttyS0", "", "test", "ok")));
    ASSERT_EQ(server.restart(), "");
    EXPECT_TRUE(history.record(record("02", "/dev/ttyS0", "", "test", "ok")));
    EXPECT_EQ(history.records({})->size(), 2u);
}

// The server's notices reach standard error after the program's name, escaped.
TEST_F(PostgresStore, TheServersNoticesCarryTheProgramsName)
{
    ASSERT_EQ(start(), "");
    History history(historyPlace(server.url(), {}));
    ASSERT_TRUE(history.check());
    ASSERT_EQ(server.run({"CREATE FUNCTION site_check() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE WARNING "
                          "'checked by the site: %', NEW.device; RETURN NEW; END $$",
                          "CREATE TRIGGER site_check BEFORE INSERT ON dnp_history FOR EACH ROW EXECUTE FUNCTION "
                          "site_check()"}),
              "");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(history.record(record("01", "/dev/tty\x1bS0", "", "test", "ok")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "test_history: WARNING:  checked by the site: /dev/tty\\x1bS0\n");
}

}  // namespace
