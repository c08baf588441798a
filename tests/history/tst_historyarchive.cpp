#include "ArchiveRecords.h"
#include "SmallDisk.h"
#include "TestFiles.h"
#include "history/HistorySchema.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ArchiveRecords;
using namespace Qt::StringLiterals;

namespace {
/// A row of serverAddresses() that is no address.
void Refused(const char* name, const char* address)
{
    QTest::newRow(name) << QString::fromUtf8(address) << QString();
}
} // namespace

class TestHistoryArchive : public QObject
{
    Q_OBJECT

private slots:
    void ordinals_data();
    void ordinals();
    void statusOnlyWhenChanged_data();
    void statusOnlyWhenChanged();
    void controllerKeys();
    void names_data();
    void names();
    void filtersAndChanges();
    void schemaVersions();
    void faults_data();
    void faults();
    void serverAddresses_data();
    void serverAddresses();
};

void TestHistoryArchive::ordinals_data()
{
    // raw:ordinal, ordinal 0 numbered by the archive; R a rewind sent, C the log cleared
    QTest::addColumn<QString>("stores");
    QTest::addColumn<QString>("expected"); // what each store gives: the ordinal, or "dup"
    QTest::newRow("new events count up per reply") << "A:0 A:0 B:0 A:0"
                                                   << "A1 A2 B1 A3";
    QTest::newRow("a rewind stores nothing twice") << "A:1 A:2 A:1 A:2 A:3"
                                                   << "A1 A2 dup dup A3";
    QTest::newRow("a new event after a reread") << "A:1 A:2 A:0 A:2"
                                                << "A1 A2 A3 dup";
    QTest::newRow("a rewind over new events") << "A:0 A:0 A:1 A:2 A:3"
                                              << "A1 A2 dup dup A3";
    QTest::newRow("gaps are never doubles") << "-:0 -:0 A:0"
                                            << "gap gap A1";
    QTest::newRow("a rewind kept in the archive") << "A:0 B:0 R A:0 B:0 A:0"
                                                  << "A1 B1 dup dup A2";
    QTest::newRow("after a clearing an equal event is another") << "A:0 C A:0 R A:0 A:0"
                                                                << "A1 A2 dup A3";
}

void TestHistoryArchive::ordinals()
{
    QFETCH(QString, stores);
    QFETCH(QString, expected);
    OpenArchive opened;
    QVERIFY2(opened.open(), qPrintable(opened.archive.fault()));
    HistoryArchive& archive = opened.archive;
    const qint64 id = opened.id;
    QStringList got;
    int stored = 0;
    for (const QString& store : stores.split(QLatin1Char(' '))) {
        const QString raw = store.section(QLatin1Char(':'), 0, 0);
        if (raw == QLatin1String("R") || raw == QLatin1String("C")) {
            QVERIFY(raw == QLatin1String("R") ? archive.MarkRewound(id) : archive.MarkCleared(id));
            continue;
        }
        bool duplicate = true;
        if (raw == QLatin1String("-"))
            QVERIFY(archive.StoreGap(id, QDateTime::currentDateTimeUtc()));
        else
            QVERIFY(archive.StoreEvent(id, Event(raw, store.section(QLatin1Char(':'), 1).toInt()),
                                       &duplicate));
        if (raw != QLatin1String("-") && duplicate) {
            got << QStringLiteral("dup");
            continue;
        }
        const ArchivedEvent last = archive.Events(id).back();
        QCOMPARE(int(archive.Events(id).size()), ++stored);
        got << (last.gap ? QStringLiteral("gap") : last.raw + QString::number(last.ordinal));
    }
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    QCOMPARE(archive.StoredCount(id, QStringLiteral("A")), int(expected.count(QLatin1Char('A'))));
}

void TestHistoryArchive::statusOnlyWhenChanged_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("stored");
    QTest::newRow("the same twice")
        << QStringList{R"({"clock":"08:00","mains":1})", R"({"clock":"08:00","mains":1})"} << "+-";
    QTest::newRow("only the clock moved")
        << QStringList{R"({"clock":"08:00","mains":1})", R"({"clock":"08:01","mains":1})"} << "+-";
    QTest::newRow("a value changed and back")
        << QStringList{R"({"clock":"08:00","mains":1})", R"({"clock":"08:00","mains":0})",
                       R"({"clock":"08:02","mains":1})"}
        << "+++";
}

void TestHistoryArchive::statusOnlyWhenChanged()
{
    QFETCH(QStringList, statuses);
    QFETCH(QString, stored);
    OpenArchive opened;
    QVERIFY(opened.open());
    QString got;
    for (const QString& status : statuses) {
        bool wasStored = false;
        QVERIFY(opened.archive.StoreStatus(opened.id, status, &wasStored));
        got += wasStored ? QLatin1Char('+') : QLatin1Char('-');
    }
    QCOMPARE(got, stored);
    QCOMPARE(opened.archive.Statuses(opened.id).back().valuesJson,
             statuses.at(stored.lastIndexOf('+')));
}

void TestHistoryArchive::controllerKeys()
{
    QTemporaryDir dir;
    HistoryArchive archive(kProgram);
    QVERIFY(archive.Open(dir.path()));
    QCOMPARE(QFile::permissions(dir.filePath(QLatin1String(HistoryArchive::kFileName))) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // Without a serial number (or with 0) each call is a record of its own: the port is the
    // adapter's and firmware is shared by many controllers.
    const auto unnamed = archive.ControllerId({QString(), 2.05, QStringLiteral("COM1")});
    const auto samePort = archive.ControllerId({QString(), 2.05, QStringLiteral("COM1")});
    const auto zero = archive.ControllerId({QStringLiteral("0"), 2.07, QStringLiteral("COM1")});
    QVERIFY(unnamed && samePort && zero && *unnamed != *samePort && *zero != *samePort);
    QVERIFY(!archive.FindController(QStringLiteral("0")));
    QVERIFY(archive.StoreEvent(*unnamed, Event(QStringLiteral("A"))));
    QVERIFY(archive.StoreEvent(*unnamed, Event(QStringLiteral("B"))));
    QVERIFY(archive.StoreEvent(*samePort, Event(QStringLiteral("A"))));
    QVERIFY(archive.StoreEvent(*samePort, Event(QStringLiteral("C"))));
    QCOMPARE(archive.UnnamedControllers(2.05), (std::vector<qint64>{*unnamed, *samePort}));
    QCOMPARE(archive.UnnamedControllers(2.05, QStringLiteral("B")), std::vector<qint64>{*unnamed});
    // A serial number read later is another record, never one found by firmware or port.
    const auto named = archive.ControllerId({QStringLiteral("S7"), 2.05, QStringLiteral("COM1")});
    QVERIFY(named && *named != *unnamed);
    QCOMPARE(archive.ControllerId({QStringLiteral("S7"), 2.07, QStringLiteral("COM3")}), named);
    const auto found = archive.FindController(QStringLiteral("S7"));
    QVERIFY(found);
    QCOMPARE(found->id, *named);
    QCOMPARE(found->key.firmware, 2.07);
    QCOMPARE(int(archive.Controllers().size()), 4);
    QVERIFY(!archive.FindController(QStringLiteral("S9")));

    // Merged by hand: the event both hold is kept once, the serial number named, and a name
    // given to either kept.
    QString errText;
    QVERIFY2(archive.Name(*samePort, QStringLiteral("Barn"), errText), qPrintable(errText));
    QVERIFY2(archive.Merge(*unnamed, *samePort, errText), qPrintable(errText));
    QVERIFY(!archive.ControllerById(*samePort));
    QCOMPARE(Raws(archive.Events(*unnamed)), QStringLiteral("A1 B1 C1"));
    QVERIFY2(archive.Merge(*named, *unnamed, errText), qPrintable(errText));
    QCOMPARE(archive.ControllerById(*named)->events, qint64(3));
    QCOMPARE(archive.ControllerById(*named)->name, QStringLiteral("Barn"));
    const auto other = archive.ControllerId({QStringLiteral("S8"), 2.05, QStringLiteral("COM1")});
    QVERIFY(!archive.Merge(*named, *other, errText));
    QVERIFY2(errText.contains(QLatin1String("two controllers")), qPrintable(errText));
    QVERIFY(!archive.Merge(*named, *named, errText));
}

void TestHistoryArchive::names_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("refusal"); // part of the reason, empty when named
    QTest::addColumn<QString>("held");    // the record's name afterwards
    const QString old = QStringLiteral("Old pump house");
    QTest::newRow("trimmed") << u"  Field 7, north  "_s << QString() << u"Field 7, north"_s;
    QTest::newRow("its own name again") << old << QString() << old;
    QTest::newRow("empty takes it away") << u""_s << QString() << QString();
    QTest::newRow("blank takes it away") << u"   "_s << QString() << QString();
    QTest::newRow("60 characters") << QString(60, u'x') << QString() << QString(60, u'x');
    QTest::newRow("61 characters") << QString(61, u'x') << u"at most 60"_s << old;
    QTest::newRow("two lines") << u"Barn\nField"_s << u"one line"_s << old;
    QTest::newRow("another record's name, other case")
        << u"depot"_s << u"is called \"Depot\" already"_s << old;
    QTest::newRow("non-ASCII kept") << u"Grünfeld Süd"_s << QString() << u"Grünfeld Süd"_s;
}

/// A record without a serial number is told apart by the name the technician gives it, also
/// by the next program that opens the history.
void TestHistoryArchive::names()
{
    QFETCH(QString, given);
    QFETCH(QString, refusal);
    QFETCH(QString, held);
    QTemporaryDir dir;
    std::optional<qint64> id;
    {
        HistoryArchive archive(kProgram);
        QVERIFY(archive.Open(dir.path()));
        id = archive.ControllerId({QString(), 2.05, QStringLiteral("COM1")});
        const auto other = archive.ControllerId({QString(), 2.05, QStringLiteral("COM1")});
        QString errText;
        QVERIFY(id && other && archive.Name(*other, QStringLiteral("Depot"), errText));
        QVERIFY(archive.Name(*id, QStringLiteral("Old pump house"), errText));
        QCOMPARE(archive.Name(*id, given, errText), refusal.isEmpty());
        QVERIFY2(errText.contains(refusal), qPrintable(errText));
        QVERIFY(!archive.Name(*other + 1, QStringLiteral("Nowhere"), errText));
        QCOMPARE(errText, QStringLiteral("the history holds no record %1").arg(*other + 1));
    }
    HistoryArchive reader(kProgram);
    QVERIFY(reader.OpenForReading(dir.path()));
    QCOMPARE(reader.ControllerById(*id)->name, held);
}

void TestHistoryArchive::filtersAndChanges()
{
    OpenArchive opened;
    QVERIFY(opened.open());
    HistoryArchive& archive = opened.archive;
    const qint64 id = opened.id;
    // The controller's clock comes back as it was written, marked UTC so that nothing converts it.
    const QDateTime day(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    QVERIFY(archive.StoreEvent(id, Event(QStringLiteral("A"), 0, 5, day)));
    QVERIFY(archive.StoreGap(id, QDateTime::currentDateTimeUtc()));
    ArchivedEvent accented = Event(QStringLiteral("B"), 0, 6, day.addDays(1));
    accented.text = QStringLiteral("D\u00e9tecteur 2");
    QVERIFY(archive.StoreEvent(id, accented));
    QVERIFY(archive.StoreEvent(id, Event(QStringLiteral("C"), 0, 5, day.addDays(2))));
    const auto raws = [&](const EventFilter& filter) {
        QStringList got;
        for (const ArchivedEvent& event : archive.Events(id, filter))
            got << (event.gap ? QStringLiteral("-") : event.raw);
        return got.join(QString());
    };
    EventFilter filter;
    QCOMPARE(raws(filter), QStringLiteral("A-BC"));
    // Text beyond ASCII comes back as it went in.
    QCOMPARE(archive.Events(id).at(2).text, QStringLiteral("D\u00e9tecteur 2"));
    // A gap stands for an event lost, not one stored: the controllers' count leaves it out.
    QCOMPARE(archive.Controllers().at(0).events, 3);
    filter.withGaps = false;
    QCOMPARE(raws(filter), QStringLiteral("ABC"));
    filter = {};
    filter.since = day.addDays(1);
    QCOMPARE(raws(filter), QStringLiteral("BC"));
    filter = {};
    filter.until = day.addDays(1);
    QCOMPARE(raws(filter), QStringLiteral("AB"));
    filter = {};
    filter.code = 5;
    QCOMPARE(raws(filter), QStringLiteral("AC"));
    const ArchivedEvent first = archive.Events(id).front();
    QCOMPARE(first.eventTime, day);
    QCOMPARE(first.program, kProgram);
    QCOMPARE(first.text, QStringLiteral("Alarm detector A"));

    ArchivedChange change;
    change.writtenAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    change.command = 42;
    change.data = QStringLiteral("0030");
    change.beforeJson = R"({"alarm":30})";
    change.afterJson = R"({"alarm":45})";
    change.summary = QStringLiteral("Delays: detector alarm 30 → 45");
    QVERIFY(archive.StoreChange(id, change));
    const auto changes = archive.Changes(id);
    QCOMPARE(int(changes.size()), 1);
    QCOMPARE(changes[0].summary, change.summary);
    QCOMPARE(changes[0].writtenAt, change.writtenAt);
    QCOMPARE(changes[0].program, kProgram);
    // Another controller sees none of it.
    const auto other = archive.ControllerId({QStringLiteral("S2"), 3.06, QStringLiteral("COM1")});
    QVERIFY(other && archive.Events(*other).empty() && archive.Changes(*other).empty());
}

void TestHistoryArchive::schemaVersions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(HistoryArchive::kFileName));
    {
        HistoryArchive archive(kProgram);
        QVERIFY(archive.Open(dir.path()));
        const auto id = archive.ControllerId(kS1);
        QVERIFY(id && archive.StoreEvent(*id, Event(QStringLiteral("A"))));
    }
    // A later step runs once over a database of version 1 and keeps its records.
    HistorySchema::Steps steps = HistorySchema::Current();
    steps.push_back({QStringLiteral("ALTER TABLE events ADD COLUMN note TEXT")});
    QString errText;
    for (int run = 0; run < 2; ++run) {
        ArchiveConnection db;
        QVERIFY(db.OpenSqlite(path, HistoryArchive::kBusyTimeout, errText));
        QVERIFY2(HistorySchema::Migrate(db, steps, errText), qPrintable(errText));
        int version = 0;
        QVERIFY(HistorySchema::Version(db, version, errText));
        QCOMPARE(version, HistoryArchive::kSchemaVersion + 1);
    }
    // This program does not know version 2: it leaves the file as it is.
    const QByteArray before = ReadAll(path);
    HistoryArchive archive(kProgram);
    QSignalSpy faults(&archive, &HistoryArchive::faultChanged);
    QVERIFY(!archive.Open(dir.path()));
    QVERIFY2(archive.fault().contains(
                 QStringLiteral("version %1").arg(HistoryArchive::kSchemaVersion + 1)),
             qPrintable(archive.fault()));
    QCOMPARE(faults.size(), 1);
    QVERIFY(!archive.ControllerId(kS1));
    QCOMPARE(faults.size(), 1);
    QCOMPARE(ReadAll(path), before);
    // Its records are still there for a program that knows it.
    ArchiveConnection db;
    QVERIFY(db.OpenSqlite(path, HistoryArchive::kBusyTimeout, errText));
    QCOMPARE(Count(db, u"SELECT COUNT(*) FROM events"_s), qint64(1));
}

void TestHistoryArchive::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("locked by another program") << "locked";
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("disk full") << "full";
    QTest::newRow("damaged file") << "damaged";
    // The file also holds what waits for a server that cannot be reached.
    QTest::newRow("damaged queue for an absent server") << "damaged queue";
}

/// A lock or a full disk met while storing: the records are held, a lasting fault is told
/// once, and once the fault is gone everything is stored, in order, without opening again.
/// A file that cannot be opened: the fault is told once, later calls fail at once, and what
/// was stored before is there once the fault is gone.
void TestHistoryArchive::faults()
{
    QFETCH(QString, fault);
    SmallDisk disk("size=1m");
    QTemporaryDir dir;
    const bool onDisk = fault == QLatin1String("full") || fault == QLatin1String("read-only");
    if (onDisk && !disk.mounted() && (fault == QLatin1String("full") || geteuid() == 0))
        QSKIP(SmallDisk::skipReason());
    const QString folder = disk.mounted() ? disk.path() : dir.path();
    const QString path = QDir(folder).filePath(QLatin1String(HistoryArchive::kFileName));
    const ControllerKey& key = kS1;
    int stored = 3;
    auto archive = std::make_unique<HistoryArchive>(kProgram);
    auto faults = std::make_unique<QSignalSpy>(archive.get(), &HistoryArchive::faultChanged);
    QVERIFY(archive->Open(folder));
    auto id = archive->ControllerId(key);
    QVERIFY(id);
    for (int i = 0; i < stored; ++i)
        QVERIFY(archive->StoreEvent(*id, Event(QStringLiteral("A"))));

    ArchiveConnection locker;
    QString errText;
    QByteArray damaged, header;
    const bool held = fault == QLatin1String("locked") || fault == QLatin1String("full");
    if (held) {
        if (fault == QLatin1String("locked")) {
            QVERIFY(locker.OpenSqlite(path, HistoryArchive::kBusyTimeout, errText));
            QVERIFY2(locker.Begin(errText), qPrintable(errText));
        } else {
            QVERIFY(disk.fill());
        }
        // A full disk may still take what fits in space already held.
        while (archive->heldCount() == 0 && stored < 10000) {
            QVERIFY(archive->StoreEvent(*id, Event(QStringLiteral("A"))));
            ++stored;
        }
        QVERIFY(archive->StoreEvent(*id, Event(QStringLiteral("B"))));
        QVERIFY(archive->StoreStatus(*id, QStringLiteral(R"({"mains":1})")));
        QCOMPARE(archive->heldCount(), 3);
        QVERIFY(archive->isOpen());
        // A lock is no news for a while; anything else is told at once, once.
        QCOMPARE(faults->size(), fault == QLatin1String("locked") ? 0 : 1);
        QVERIFY(!archive->Flush(std::chrono::milliseconds(0)));
        qInfo("%d stored; %s", stored, qPrintable(archive->fault()));
        if (fault == QLatin1String("locked")) {
            locker.Rollback();
            locker.Close();
        } else {
            QVERIFY(QFile::remove(disk.filePath(QStringLiteral(".filler"))));
        }
        QVERIFY(archive->Flush(std::chrono::seconds(10)));
        QCOMPARE(archive->heldCount(), 0);
        QVERIFY(archive->fault().isEmpty());
        QCOMPARE(faults->size(), fault == QLatin1String("locked") ? 0 : 2);
        QStringList raws;
        for (const ArchivedEvent& event : archive->Events(*id))
            raws << event.raw;
        QCOMPARE(raws.size(), stored + 1);
        QCOMPARE(raws.last(), QStringLiteral("B"));
        QCOMPARE(int(archive->Statuses(*id).size()), 1);
        return;
    }
    archive = std::make_unique<HistoryArchive>(kProgram);
    faults = std::make_unique<QSignalSpy>(archive.get(), &HistoryArchive::faultChanged);
    if (fault.startsWith(QLatin1String("damaged"))) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        header = file.read(32);
        QVERIFY(file.seek(0));
        file.write(QByteArray(header.size(), '\x5a'));
        file.close();
        damaged = ReadAll(path);
    } else if (disk.mounted()) {
        QVERIFY(disk.setReadOnly(true));
    } else {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    // Port 1 answers nothing: the server is away, not refusing.
    QVERIFY(!archive->Open(folder, fault == QLatin1String("damaged queue")
                                       ? QStringLiteral("postgresql://tech@127.0.0.1:1/history")
                                       : QString()));
    QVERIFY(!archive->isOpen());
    QVERIFY2(archive->fault().contains(path), qPrintable(archive->fault()));
    QVERIFY(!archive->StoreEvent(*id, Event(QStringLiteral("B"))));
    QVERIFY(archive->Events(*id).empty());
    qInfo("%d stored; %s", stored, qPrintable(archive->fault()));
    QCOMPARE(faults->size(), 1);
    QCOMPARE(faults->front().front().toString(), archive->fault());
    faults.reset();
    archive.reset();
    // Read-only, it is still read (and left as it is).
    if (fault == QLatin1String("read-only")) {
        const QByteArray before = ReadAll(path);
        HistoryArchive reader(kProgram);
        QVERIFY2(reader.OpenForReading(folder), qPrintable(reader.fault()));
        QCOMPARE(int(reader.Events(reader.FindController(key.serialNumber)->id).size()), stored);
        QVERIFY(!reader.StoreEvent(*id, Event(QStringLiteral("C"))));
        QCOMPARE(ReadAll(path), before);
    }

    // The fault gone, everything stored before it is there.
    if (fault.startsWith(QLatin1String("damaged"))) {
        QCOMPARE(ReadAll(path), damaged);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(header);
    } else if (disk.mounted()) {
        QVERIFY(disk.setReadOnly(false));
    } else {
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    HistoryArchive again(kProgram);
    QVERIFY2(again.Open(folder), qPrintable(again.fault()));
    id = again.ControllerId(key);
    QVERIFY(id);
    QCOMPARE(int(again.Events(*id).size()), stored);
}

void TestHistoryArchive::serverAddresses_data()
{
    QTest::addColumn<QString>("address");
    // user|host|port|database|parameters, or "" when refused
    QTest::addColumn<QString>("parsed");
    QTest::newRow("host") << "postgresql://tech@db.example/history"
                          << "tech|db.example|-1|history|";
    QTest::newRow("host and port") << "postgres://tech@10.0.0.5:5433/history"
                                   << "tech|10.0.0.5|5433|history|";
    QTest::newRow("socket folder") << "postgresql://tech@/run/postgresql/history"
                                   << "tech|/run/postgresql|-1|history|";
    QTest::newRow("encoded socket folder") << "postgresql://tech@%2Ftmp%2Fpg/history"
                                           << "tech|/tmp/pg|-1|history|";
    QTest::newRow("socket folder and port") << "postgresql://tech@%2Ftmp%2Fpg:5433/history"
                                            << "tech|/tmp/pg|5433|history|";
    QTest::newRow("parameters passed on")
        << "postgresql://tech@db.example/history?sslmode=require&keepalives_idle=30"
        << "tech|db.example|-1|history|keepalives_idle=30;sslmode=require";
    Refused("a password", "postgresql://tech:S3cret-pw!@db.example/history");
    Refused("a password as a parameter",
            "postgresql://tech@db.example/history?password=S3cret-pw!");
    Refused("an unknown parameter", "postgresql://tech@db.example/history?colour=red");
    Refused("no database", "postgresql://tech@db.example/");
    Refused("a bad port", "postgresql://tech@db.example:x/history");
    Refused("a file name", "history.sqlite");
}

/// The server's address as Tarn.INI gives it; an address that is none (or holds a password)
/// makes Open fail with a fault that never shows the password, the program going on.
void TestHistoryArchive::serverAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, parsed);
    PostgresAddress server;
    QString errText;
    const bool ok = PostgresAddress::Parse(address, server, errText);
    const QString got = ok ? QStringList{server.user, server.host, QString::number(server.port),
                                         server.database, server.ConnectOptions()}
                                 .join(u'|')
                           : QString();
    QCOMPARE(got, parsed);
    if (ok)
        return;
    QTemporaryDir dir;
    HistoryArchive archive(kProgram);
    QVERIFY(!archive.Open(dir.path(), address));
    QVERIFY(archive.fault().contains(PostgresAddress::Masked(address)));
    QVERIFY2(!archive.fault().contains(QLatin1String("S3cret")), qPrintable(archive.fault()));
    if (address.contains(QLatin1String("password")))
        QVERIFY2(archive.fault().contains(QLatin1String("a password does not belong in it")),
                 qPrintable(archive.fault()));
    QVERIFY(!QFile::exists(dir.filePath(QLatin1String(HistoryArchive::kFileName))));
}

QTEST_GUILESS_MAIN(TestHistoryArchive)
#include "tst_historyarchive.moc"
