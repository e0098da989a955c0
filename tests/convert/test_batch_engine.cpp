// The batch engine: what reaches the disk, in which order the events come, failures, cancel and
// the memory budget, on worker threads as the window and velmora-convert run it.

#include "convert/core/batch.h"
#include "convert/core/batch_memory.h"
#include "convert/core/conversion.h"
#include "jpeg/memory_bound.h"
#include "jpeg_fixture.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kJobs[] = {1, 2};

std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

velmora::ConversionOptions testOptions()
{
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = 60;
    options.square = true;
    options.rotation = 90;
    options.background = {10, 200, 30};
    return options;
}

// The events of one batch as text, in the order they came: "written 1/5", "failed 2", "finished".
class EventLog {
public:
    velmora::BatchEvents events()
    {
        velmora::BatchEvents events;
        events.written = [this](std::size_t written, std::size_t total) {
            add(QStringLiteral("written %1/%2").arg(written).arg(total));
        };
        events.failed = [this](const velmora::BatchFailure& failure) {
            add(QStringLiteral("failed %1").arg(failure.index));
            messages_.push_back(failure.message);
        };
        events.finished = [this] { add(QStringLiteral("finished")); };
        return events;
    }

    QStringList lines() const
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> messages() const
    {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    void add(const QString& line)
    {
        const std::lock_guard lock(mutex_);
        lines_ << line;
    }

    mutable std::mutex mutex_;
    QStringList lines_;
    std::vector<std::string> messages_;
};

// A JPEG's headers alone: SOI, a frame of `components` (the first at 2 x 2, the others 1 x 1) and
// the first scan's header with `inFirstScan` components. Enough for the memory estimate, which
// reads up to the first scan; no tables, no data.
std::vector<std::uint8_t> headerOnly(std::uint8_t frameMarker, int width, int height, int components, int inFirstScan)
{
    std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, frameMarker, 0, std::uint8_t(8 + 3 * components), 8,
                                    std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8),
                                    std::uint8_t(width), std::uint8_t(components)};
    for (int component = 0; component < components; ++component)
        bytes.insert(bytes.end(), {std::uint8_t(component + 1), std::uint8_t(component == 0 ? 0x22 : 0x11), 0});
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0, std::uint8_t(6 + 2 * inFirstScan), std::uint8_t(inFirstScan)});
    for (int component = 0; component < inFirstScan; ++component)
        bytes.insert(bytes.end(), {std::uint8_t(component + 1), 0});
    const bool progressive = frameMarker == 0xC2;
    bytes.insert(bytes.end(), {0, std::uint8_t(progressive ? 0 : 63), 0});
    return bytes;
}

} // namespace

class TestBatchEngine : public QObject {
    Q_OBJECT

private slots:
    void init();

    void failuresAndOrder_data();
    void failuresAndOrder();
    void outputsMatchOneAtATime();
    void cancel_data();
    void cancel();
    void destroyingARunningBatchLeavesAPrefix();
    void memoryBudgetBoundsTheConversionsInFlight_data();
    void memoryBudgetBoundsTheConversionsInFlight();
    void estimateReadsTheHeader_data();
    void estimateReadsTheHeader();

private:
    QString sources() const { return work_->filePath(QStringLiteral("src")); }
    QString outputs() const { return work_->filePath(QStringLiteral("out")); }
    // "ok" a small photograph, "bad" a file that is no JPEG, "lost" one whose output folder is missing.
    std::vector<velmora::BatchItem> makeItems(const QStringList& kinds);
    QStringList written() const { return QDir(outputs()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    static QStringList outputNames(int count);

    std::unique_ptr<QTemporaryDir> work_;
};

void TestBatchEngine::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("out")));
}

std::vector<velmora::BatchItem> TestBatchEngine::makeItems(const QStringList& kinds)
{
    std::vector<velmora::BatchItem> items;
    for (int index = 0; index < kinds.size(); ++index) {
        const QString name = QStringLiteral("%1.jpg").arg(index);
        const QString source = QDir(sources()).filePath(name);
        if (kinds[index] == QLatin1String("bad"))
            fixture::writeFile(source.toStdString(), {'B', 'M', 0, 0});
        else
            fixture::writeJpeg(source.toStdString(), fixture::gradient(80 + 7 * index, 50 + 3 * index));
        const QString folder = kinds[index] == QLatin1String("lost") ? work_->filePath(QStringLiteral("gone")) : outputs();
        items.push_back({toPath(source), toPath(QDir(folder).filePath(QStringLiteral("NEW_") + name))});
    }
    return items;
}

QStringList TestBatchEngine::outputNames(int count)
{
    QStringList names;
    for (int index = 0; index < count; ++index)
        names << QStringLiteral("NEW_%1.jpg").arg(index);
    return names;
}

void TestBatchEngine::failuresAndOrder_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("stopAtFirstFailure");
    QTest::addColumn<QStringList>("expectedOutputs");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<QString>("message");

    const QStringList fine{"ok", "ok", "ok", "ok", "ok"};
    for (const int jobs : kJobs) {
        const auto row = [jobs](const char* name) -> QTestData& {
            return QTest::addRow("%s, %d jobs", name, jobs) << jobs;
        };
        row("all converted") << fine << true << outputNames(5)
                             << QStringList{"written 1/5", "written 2/5", "written 3/5", "written 4/5", "written 5/5",
                                            "finished"}
                             << QString();
        row("empty list") << QStringList{} << true << QStringList{} << QStringList{"finished"} << QString();
        row("bad file first") << QStringList{"bad", "ok", "ok", "ok", "ok"} << true << QStringList{}
                              << QStringList{"failed 0", "finished"} << "JPEG error #53";
        row("bad file in the middle") << QStringList{"ok", "ok", "bad", "ok", "ok"} << true << outputNames(2)
                                      << QStringList{"written 1/5", "written 2/5", "failed 2", "finished"}
                                      << "JPEG error #53";
        row("bad file last") << QStringList{"ok", "ok", "ok", "ok", "bad"} << true << outputNames(4)
                             << QStringList{"written 1/5", "written 2/5", "written 3/5", "written 4/5", "failed 4",
                                            "finished"}
                             << "JPEG error #53";
        row("output folder missing in the middle") << QStringList{"ok", "lost", "ok"} << true << outputNames(1)
                                                   << QStringList{"written 1/3", "failed 1", "finished"}
                                                   << "Cannot create file";
        row("keep going past two bad files")
            << QStringList{"bad", "ok", "bad", "ok"} << false << QStringList{"NEW_1.jpg", "NEW_3.jpg"}
            << QStringList{"failed 0", "written 1/4", "failed 2", "written 2/4", "finished"} << "JPEG error #53";
    }
}

void TestBatchEngine::failuresAndOrder()
{
    QFETCH(int, jobs);
    QFETCH(QStringList, kinds);
    QFETCH(bool, stopAtFirstFailure);
    QFETCH(QStringList, expectedOutputs);
    QFETCH(QStringList, expectedEvents);
    QFETCH(QString, message);
    EventLog log;

    const velmora::BatchOutcome outcome = velmora::convertBatch(makeItems(kinds), testOptions(), {unsigned(jobs), 1 << 30, {}},
                                                                stopAtFirstFailure, log.events());

    QCOMPARE(written(), expectedOutputs);
    QCOMPARE(log.lines(), expectedEvents);
    QCOMPARE(outcome.written, std::size_t(expectedOutputs.size()));
    QCOMPARE(outcome.total, std::size_t(kinds.size()));
    QVERIFY(!outcome.cancelled);
    for (const std::string& text : log.messages())
        QVERIFY2(QString::fromStdString(text).startsWith(message), text.c_str());
    QCOMPARE(outcome.failures.size(), log.messages().size());
}

void TestBatchEngine::outputsMatchOneAtATime()
{
    const std::vector<velmora::BatchItem> items = makeItems({"ok", "ok", "ok", "ok", "ok", "ok"});
    const QString direct = work_->filePath(QStringLiteral("direct"));
    QVERIFY(QDir().mkpath(direct));

    velmora::convertBatch(items, testOptions(), {2, 1 << 30, velmora::conversionMemoryOfFile}, true);

    for (const velmora::BatchItem& item : items) {
        const std::filesystem::path alone = toPath(direct) / item.destination.filename();
        velmora::convertImage(item.source, alone, testOptions());
        QCOMPARE(fixture::readFile(item.destination.string()), fixture::readFile(alone.string()));
    }
    QCOMPARE(written(), outputNames(6));
}

void TestBatchEngine::cancel_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("fewestWritten");
    QTest::addColumn<int>("mostWritten");
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("before start") << "before" << 2 << 0 << 0 << true;
    // Cancelled as the fourth file is about to start: the files in flight finish and are written.
    QTest::newRow("during, 1 job") << "during" << 1 << 3 << 3 << true;
    QTest::newRow("during, 2 jobs") << "during" << 2 << 2 << 3 << true;
    QTest::newRow("after the end") << "after" << 2 << 8 << 8 << false;
}

void TestBatchEngine::cancel()
{
    QFETCH(QString, when);
    QFETCH(int, jobs);
    QFETCH(int, fewestWritten);
    QFETCH(int, mostWritten);
    QFETCH(bool, cancelled);
    EventLog log;
    velmora::BatchConversion* running = nullptr;
    velmora::BatchLimits limits{unsigned(jobs), 1 << 30, {}};
    limits.estimate = [&](const std::filesystem::path& source, const velmora::ConversionOptions&) {
        if (when == QLatin1String("during") && source.filename() == "3.jpg")
            running->cancel();
        return std::uint64_t(1);
    };
    velmora::BatchConversion batch(makeItems(QStringList(8, QStringLiteral("ok"))), testOptions(), limits, true,
                                   log.events());
    running = &batch;

    if (when == QLatin1String("before"))
        batch.cancel();
    batch.start();
    velmora::BatchOutcome outcome = batch.wait();
    if (when == QLatin1String("after")) {
        batch.cancel();
        outcome = batch.wait();
    }

    const QStringList files = written();
    QVERIFY2(files.size() >= fewestWritten && files.size() <= mostWritten, qPrintable(files.join(u' ')));
    QCOMPARE(files, outputNames(int(files.size())));
    QCOMPARE(outcome.written, std::size_t(files.size()));
    QCOMPARE(outcome.cancelled, cancelled);
    QVERIFY(outcome.failures.empty());
    QCOMPARE(log.lines().size(), files.size() + 1);
    QCOMPARE(log.lines().last(), QStringLiteral("finished"));
}

void TestBatchEngine::destroyingARunningBatchLeavesAPrefix()
{
    // The fifth file is held at its start until the batch is being destroyed.
    std::atomic<bool> fifthReached{false};
    velmora::BatchLimits limits{2, 1 << 30, {}};
    limits.estimate = [&](const std::filesystem::path& source, const velmora::ConversionOptions&) {
        if (source.filename() == "4.jpg") {
            fifthReached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return std::uint64_t(1);
    };
    {
        velmora::BatchConversion batch(makeItems(QStringList(12, QStringLiteral("ok"))), testOptions(), limits, true);
        batch.start();
        while (!fifthReached)
            std::this_thread::yield();
    }

    const QStringList files = written();
    QVERIFY2(files.size() <= 4, qPrintable(files.join(u' ')));
    QCOMPARE(files, outputNames(int(files.size())));
}

void TestBatchEngine::memoryBudgetBoundsTheConversionsInFlight_data()
{
    QTest::addColumn<quint64>("estimate");
    QTest::addColumn<unsigned>("mostAtOnce");
    QTest::newRow("two fit") << quint64(40) << 2u;
    QTest::newRow("one fits") << quint64(60) << 1u;
    QTest::newRow("larger than the whole budget: alone") << quint64(500) << 1u;
}

void TestBatchEngine::memoryBudgetBoundsTheConversionsInFlight()
{
    QFETCH(quint64, estimate);
    QFETCH(unsigned, mostAtOnce);
    velmora::BatchLimits limits{2, 100, {}};
    limits.estimate = [estimate](const std::filesystem::path&, const velmora::ConversionOptions&) { return estimate; };

    const velmora::BatchOutcome outcome =
        velmora::convertBatch(makeItems(QStringList(8, QStringLiteral("ok"))), testOptions(), limits, true);

    QCOMPARE(written(), outputNames(8));
    QVERIFY2(outcome.peakConverting <= mostAtOnce, qPrintable(QString::number(outcome.peakConverting)));
    if (mostAtOnce == 1)
        QCOMPARE(outcome.peakReservedBytes, estimate);
    else
        QVERIFY(outcome.peakReservedBytes <= 100);
}

void TestBatchEngine::estimateReadsTheHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("multiScan");

    const auto bytes = [](const std::vector<std::uint8_t>& header) {
        return QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    };
    QTest::newRow("baseline") << bytes(headerOnly(0xC0, 1600, 1200, 3, 3)) << false;
    QTest::newRow("progressive") << bytes(headerOnly(0xC2, 1600, 1200, 3, 1)) << true;
    QTest::newRow("sequential scans of one component each") << bytes(headerOnly(0xC1, 1600, 1200, 3, 1)) << true;
}

// The file's header, read from the disk up to its first scan, gives the conversion's own estimate.
void TestBatchEngine::estimateReadsTheHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, multiScan);
    const QString path = QDir(sources()).filePath(QStringLiteral("header.jpg"));
    fixture::writeFile(path.toStdString(), std::vector<std::uint8_t>(header.begin(), header.end()));
    velmora::ConversionOptions options;
    options.mode = velmora::SizingMode::FitWidth;
    options.width = 800;
    velmora::JpegHeader expected;
    expected.width = 1600;
    expected.height = 1200;
    expected.components = {{2, 2}, {1, 1}, {1, 1}};
    expected.multiScan = multiScan;

    const std::uint64_t estimate = velmora::conversionMemoryOfFile(toPath(path), options);

    QCOMPARE(estimate, velmora::estimateConversionMemory(expected, std::uint64_t(header.size()), options));
    // What cannot be read as a JPEG counts as its size: its conversion fails before needing more.
    fixture::writeFile(path.toStdString(), {'B', 'M', 1, 2, 3});
    QCOMPARE(velmora::conversionMemoryOfFile(toPath(path), options), std::uint64_t(5));
}

QTEST_GUILESS_MAIN(TestBatchEngine)

#include "test_batch_engine.moc"
