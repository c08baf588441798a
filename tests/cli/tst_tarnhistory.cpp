#include "ProgramHome.h"
#include "SmallDisk.h"
#include "TarnRun.h"
#include "history/HistoryArchive.h"

#include "TestFiles.h"
#include "report/PicturesFile.h"

#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {
constexpr int kRunTimeoutMs = 60000;

/// A row of history(): `args` after "history", split at the spaces.
void Row(const char* name, const QString& args, int exitCode, const QString& output = {},
         const QString& database = {}, const QString& timeZone = {})
{
    QTest::newRow(name) << (u"history "_s + args).split(u' ') << exitCode << output << database
                        << timeZone;
}
} // namespace

/// `tarn history` on an archive in the program folder: formats and exit codes.
class tst_TarnHistory : public QObject
{
    Q_OBJECT

private slots:
    void history_data();
    void history();
    void plot_data();
    void plot();
};

void tst_TarnHistory::history_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");   // a line of it; for JSON, the array's size
    QTest::addColumn<QString>("database"); // [HISTORY] Database= in Tarn.INI
    QTest::addColumn<QString>("timeZone"); // TZ of the run; Europe/Berlin when empty
    Row("controllers", u"controllers"_s, 0, u"S1\t3.06\tCOM1\t"_s);
    Row("controllers with a name", u"controllers"_s, 0, u"\t0\tDepot\n"_s);
    Row("a record named", u"name 1 Barn"_s, 0);
    Row("a name another record has", u"name 1 depot"_s, 1, u"record 2 is called \"Depot\""_s);
    Row("name without a name", u"name 1"_s, 2);
    Row("name of no record", u"name 9 Barn"_s, 1, u"no record 9"_s);
    Row("events as TSV, a lost one too", u"events S1"_s, 0,
        u"\t\t\tEvent could not be read (damaged reply)\t"_s);
    Row("events as TSV, a tab in a text written as a space", u"events S1"_s, 0,
        u"\t70.7\t12\tAlarm, zone 2\t2026-03-05T11:00:00+01:00\ttarn\n"_s);
    Row("events as CSV", u"events S1 --format csv"_s, 0,
        u"S1,3.06,1,2026-03-01T08:00:00,21.5,70.7,12,\"Alarm, zone 1\","
        u"2026-03-05T11:00:00+01:00,tarn"_s);
    Row("events since, as JSON", u"events S1 --since 2026-03-02 --format json"_s, 0, u"1"_s);
    // The day daylight saving time starts in Chile has no midnight there: still a day.
    Row("events since a day without a midnight", u"events S1 --since 2026-09-06 --format json"_s, 0,
        u"1"_s, QString(), u"America/Santiago"_s);
    Row("events since a time of the hour skipped there",
        u"events S1 --since 2026-09-06T00:15:00 --format json"_s, 0, u"1"_s, QString(),
        u"America/Santiago"_s);
    Row("events by record number", u"events --id 1"_s, 0, u"Alarm, zone 1"_s);
    Row("no such record number", u"status --id 9"_s, 1, u"no record 9"_s);
    Row("fleet", u"fleet"_s, 0, u"S2\t3.06\tCOM2\t"_s);
    Row("fleet due for service, as CSV", u"fleet --due --format csv"_s, 0,
        u",2020-01-01T00:00:00,"_s);
    Row("fleet due for service, as JSON", u"fleet --due --format json"_s, 0, u"1"_s);
    Row("--due elsewhere", u"controllers --due"_s, 2);
    Row("changes", u"changes S1"_s, 0,
        u"S1\t3.06\t2026-03-05T12:00:00+01:00\ttarnconf\t98\t0045\tDetector alarm delay: 30 s "
        u"→ 45 s\t{\"detectorAlarm\":30}\t{\"detectorAlarm\":45}"_s);
    Row("changes: binary data in hex", u"changes S1"_s, 0,
        u"\t104\t00 30 30 30 30 30 30 30 38\tZone 1 profile"_s);
    Row("status as JSON", u"status S1 --format=json"_s, 0, u"1"_s);
    Row("unknown serial number", u"events S9"_s, 1);
    Row("damaged archive", u"controllers"_s, 1);
    Row("server address with a password", u"controllers"_s, 1, u"password"_s,
        u"postgresql://tech:S3cret@db.example/history"_s);
    Row("server address with a password as a parameter", u"controllers"_s, 1, u"password=****"_s,
        u"postgresql://tech@db.example/history?password=S3cret"_s);
    Row("history switched off", u"controllers"_s, 1, u"Database=off"_s, u"off"_s);
    Row("history read-only", u"events S1"_s, 0, u"Alarm, zone 1"_s);
    Row("history on read-only media", u"controllers"_s, 0, u"S1\t3.06\tCOM1\t"_s);
    Row("no history yet", u"controllers"_s, 1, u"there is none yet"_s);
    Row("no Tarn.INI", u"controllers"_s, 2,
        u"Can\u00B4t find the configuration file Tarn.INI !\nProgram folder searched: "_s);
    Row("server not reachable", u"controllers"_s, 1, u"cannot be reached"_s,
        u"postgresql://tech@/nonexistent/history"_s);
    Row("no serial number", u"events"_s, 2);
    Row("unknown subcommand", u"delete S1"_s, 2);
    Row("plot without --output", u"plot S1"_s, 2, u"needs --output"_s);
    Row("plot into a PDF", u"plot S1 --output x.pdf"_s, 2, u"FILE.png or FILE.svg"_s);
    Row("--output elsewhere", u"events S1 --output x.png"_s, 2, u"only history plot"_s);
    Row("--since elsewhere", u"status S1 --since 2026-03-02"_s, 2);
}

void tst_TarnHistory::history()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, database);
    QFETCH(QString, timeZone);
    ProgramHome home;
    QVERIFY(home.installIni(
        database.isEmpty() ? u"/dev/null"_s : u"/dev/null\r\n[HISTORY]\r\nDatabase="_s + database));
    {
        HistoryArchive archive(u"tarn"_s);
        QVERIFY(archive.Open(home.path()));
        const auto id = archive.ControllerId({u"S1"_s, 3.06, u"COM1"_s});
        QVERIFY(id);
        const QDateTime readAt(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
        for (int day = 1; day <= 2; ++day) {
            ArchivedEvent event;
            event.raw = QString::number(day);
            event.ordinal = 0;
            // The second on the day daylight saving time starts in Chile, in the hour it skips.
            event.eventTime = day == 1 ? QDateTime(QDate(2026, 3, 1), QTime(8, 0))
                                       : QDateTime(QDate(2026, 9, 6), QTime(0, 30), Qt::UTC);
            event.code = 12;
            event.temperatureCelsius = 21.5;
            // The second with a tab, as a hand-edited catalogue may hold.
            event.text = (day == 1 ? u"Alarm, zone %1"_s : u"Alarm,\tzone %1"_s).arg(day);
            event.readAt = readAt;
            QVERIFY(archive.StoreEvent(*id, event));
        }
        QVERIFY(archive.StoreGap(*id, readAt));
        QVERIFY(archive.StoreStatus(*id, uR"({"clock":"08:00","mains":1})"_s));
        ArchivedChange change;
        change.writtenAt = readAt.addSecs(3600);
        change.program = u"tarnconf"_s;
        change.command = 98;
        change.data = u"0045"_s;
        change.beforeJson = uR"({"detectorAlarm":30})"_s;
        change.afterJson = uR"({"detectorAlarm":45})"_s;
        QVERIFY(archive.StoreChange(*id, change));
        // A zone's profile number: the zone is its first byte, 0 for the first zone.
        change.command = 104;
        change.data = QString::fromLatin1(QByteArray("\x00"
                                                     "00000008",
                                                     9));
        change.beforeJson = uR"({"zone":1,"profileId":1})"_s;
        change.afterJson = uR"({"zone":1,"profileId":8})"_s;
        QVERIFY(archive.StoreChange(*id, change));
        // Serviced long ago: due for service.
        const auto due = archive.ControllerId({u"S2"_s, 3.06, u"COM2"_s});
        QVERIFY(due);
        QVERIFY(archive.StoreStatus(*due, uR"({"admin":{"lastService":"2020-01-01T00:00:00"}})"_s));
        QString errText;
        QVERIFY(archive.Name(*due, u"Depot"_s, errText));
    }
    if (QTest::currentDataTag() == "damaged archive"_L1) {
        QFile file(home.filePath(QLatin1String(HistoryArchive::kFileName)));
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(32, 'x'));
    }

    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString history = home.filePath(QLatin1String(HistoryArchive::kFileName));
    // The PC's times are given in its own zone, with the offset.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TZ"_s, timeZone.isEmpty() ? u"Europe/Berlin"_s : timeZone);
    SmallDisk media("size=1m");
    if (tag == "history read-only"_L1) {
        // Read by a user who may not write it (root may write anything: on media then).
        if (geteuid() == 0)
            QSKIP("root writes a read-only file; the read-only media row stands for it");
        QVERIFY(QFile::setPermissions(history, QFile::ReadOwner));
    } else if (tag == "history on read-only media"_L1) {
        if (!media.mounted())
            QSKIP(SmallDisk::skipReason());
        for (const QString& name :
             QStringList{u"Tarn.INI"_s, QLatin1String(HistoryArchive::kFileName)})
            QVERIFY(QFile::copy(home.filePath(name), media.filePath(name)));
        QVERIFY(media.setReadOnly(true));
        environment.insert(u"TARN_HOME"_s, media.path());
    } else if (tag == "no history yet"_L1) {
        QVERIFY(QFile::remove(history));
    } else if (tag == "no Tarn.INI"_L1) {
        QVERIFY(QFile::remove(home.filePath(u"Tarn.INI"_s)));
    }
    QProcess tarn;
    tarn.setProcessEnvironment(environment);
    tarn.start(qEnvironmentVariable("TARN_BIN") + u"/tarn"_s, args);
    QVERIFY(tarn.waitForFinished(kRunTimeoutMs));
    const QString out = QString::fromUtf8(tarn.readAllStandardOutput());
    const QString err = QString::fromUtf8(tarn.readAllStandardError());
    QVERIFY2(tarn.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(!err.contains(u"S3cret"_s), qPrintable(err));
    QCOMPARE(err.isEmpty(), exitCode == 0);
    if (args.contains(u"json"_s) || args.contains(u"--format=json"_s)) {
        const QJsonArray array = QJsonDocument::fromJson(out.toUtf8()).array();
        QCOMPARE(QString::number(array.size()), output);
        QVERIFY(array[0]
                    .toObject()
                    .value(args[1] == "status"_L1  ? u"values"_s
                           : args[1] == "fleet"_L1 ? u"last_service"_s
                                                   : u"time"_s)
                    .toVariant()
                    .isValid());
    } else if (!output.isEmpty()) {
        QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    }
    // Reading never makes a history.
    if (tag == "no history yet"_L1)
        QVERIFY(!QFile::exists(history));
    if (tag == "a record named"_L1) {
        HistoryArchive archive(u"tarn"_s);
        QVERIFY(archive.OpenForReading(home.path()));
        QCOMPARE(archive.ControllerById(1)->name, u"Barn"_s);
    }
}

void tst_TarnHistory::plot_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << u"life.png"_s;
    QTest::newRow("SVG") << u"life.SVG"_s;
}

/// `tarn history plot` draws the controller's pictures headless: a PNG of the pictures' size,
/// an SVG that is well-formed XML; the old file stays when the controller is not known.
void tst_TarnHistory::plot()
{
    QFETCH(QString, name);
    ProgramHome home;
    QVERIFY(home.installIni(u"/dev/null"_s));
    {
        HistoryArchive archive(u"tarn"_s);
        QVERIFY(archive.Open(home.path()));
        const auto id = archive.ControllerId({u"S1"_s, 3.06, u"COM1"_s});
        QVERIFY(id);
        for (int month = 1; month <= 3; ++month) {
            ArchivedEvent event;
            event.raw = QString::number(month);
            event.eventTime = QDateTime(QDate(2026, month, 10), QTime(8, 0), Qt::UTC);
            event.code = 12;
            event.temperatureCelsius = 20 + month;
            event.text = month == 2 ? u"Pump fault"_s : u"Alarm, zone 1"_s;
            event.readAt = QDateTime(QDate(2026, 3, 12), QTime(10, 0), Qt::UTC);
            QVERIFY(archive.StoreEvent(*id, event));
        }
    }
    const QString path = home.filePath(name);
    const auto run = [&](const QString& serial) {
        return TarnRun::Run({u"history"_s, u"plot"_s, serial, u"--output"_s, path}).exitCode;
    };
    QCOMPARE(run(u"S1"_s), 0);
    const QByteArray drawn = ReadAll(path);
    if (name.endsWith(u".png"_s)) {
        QImageReader reader(path);
        QCOMPARE(reader.size(), QSize(PicturesFile::kWidth, PicturesFile::kHeight));
        QVERIFY(!reader.read().isNull());
    } else {
        QXmlStreamReader xml(drawn);
        QString root;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && root.isEmpty())
                root = xml.name().toString();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, u"svg"_s);
        QVERIFY(drawn.contains("Tarn controller S1"));
    }
    QCOMPARE(run(u"S9"_s), 1);
    QCOMPARE(ReadAll(path), drawn);
}

QTEST_GUILESS_MAIN(tst_TarnHistory)
#include "tst_tarnhistory.moc"
