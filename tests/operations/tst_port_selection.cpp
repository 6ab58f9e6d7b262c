// Port selection, the settings save and the settings file, on the fake control.

#include "operations/port_selection.h"
#include "serial/fake_comm_control.h"
#include "serial/port_state.h"
#include "storage/settings_file.h"
#include "support/file_bytes.h"
#include "support/recording_prompter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

Q_DECLARE_METATYPE(Prompter::Icon)

namespace {

// The expected box texts, written out again here so that a change of wording in the program fails
// a test.
const QString PickPort = QStringLiteral("请选择端口");
const QString Saved = QStringLiteral("串口设置保存成功");
const QString OpenFailed = QStringLiteral("打开串口出错，请确定串口是否已被占用");
const QString InUse = QStringLiteral("所选的串行端口已被其他设备所使用!");

// Replaces whatever the file held. The QFile closes on return, so the bytes are in place before
// the code under test opens the path.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The two lists as the window builds them: editable, showing a text with no entry selected.
void fillPortList(QComboBox &combo)
{
    combo.setEditable(true);
    for (int n = 1; n <= 16; ++n)
        combo.addItem("COM" + QString::number(n));
    // Adding the first item to an empty box selects it, so the selection has to be taken back.
    // Doing so clears the edit text, which is why the text is set afterwards.
    combo.setCurrentIndex(-1);
    combo.setEditText("COM4");
}

// The order matters to the tests, which choose rates by index: 0 is 4800, 1 is 9600, 2 is 14400
// and 3 is 19200.
void fillRateList(QComboBox &combo)
{
    combo.setEditable(true);
    combo.addItems({"4800", "9600", "14400", "19200"});
    combo.setCurrentIndex(-1);
    combo.setEditText("19200");
}

// Sets a file-size limit for as long as it lives, so that writes fail even for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with an error instead, and that error is what the test wants to
        // see.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Lowering the soft limit alone leaves the hard one in place, so the destructor can raise
        // the soft limit again without privileges.
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back before the handler, so there is no moment when a write could meet the
    // low limit with the default, fatal signal action.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Tells a test whether the limit took hold; without it, a write that succeeds would prove
    // nothing.
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

// The fixture is rebuilt around each test function and each data row. A test chooses entries in
// the two boxes, calls portSelected or saveSettings, then looks at four places: the fake control,
// the shared PortState, the recorded boxes and the settings file in a temporary directory.
class TestPortSelection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectedEntry_data();
    void selectedEntry();

    void saveStoresPortAndRate_data();
    void saveStoresPortAndRate();
    void saveWithoutPortEntryChangesNothing();
    void saveWithPortThatDoesNotOpenStillStores();
    void saveThatCannotWriteSaysSo();
    void saveWithNeitherPortNorFileReportsBoth();
    void saveOnStuckPortWarnsAndKeepsTheFile();

    void selectionOpensAtTheStoredRate();
    void selectionWithoutEntryClosesAndAsks();
    void selectionOfMissingPortIsSilent();
    void selectionOnStuckPortStopsSilently();
    void selectionWithRefusedRateKeepsTheLineRate();

    void writtenBytes_data();
    void writtenBytes();
    void reading_data();
    void reading();
    void writeFailureLeavesTheOldFile_data();
    void writeFailureLeavesTheOldFile();
    void writeMakesAMissingDirectory();
    void writeFailingAtCommitLeavesTheOldFile();

private:
    // COM1 sits at index 0, so port n is entry n - 1.
    void pickPort(int port) { m_combo1->setCurrentIndex(port - 1); }
    // Valid between init and cleanup, while m_dir exists.
    QString settingsPath() const { return settingsFilePath(m_dir->path()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeCommControl> m_comm;
    std::unique_ptr<QComboBox> m_combo1;
    std::unique_ptr<QComboBox> m_combo2;
    PortState m_state;
    RecordingPrompter m_prompter;
    // Works on the control, state, prompter and boxes above, so it is made after them and goes
    // before them.
    std::unique_ptr<PortSelection> m_selection;
};

// Qt Test runs this before each test function and data row, and skips the test body if a check in
// here fails.
void TestPortSelection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_comm = std::make_unique<FakeCommControl>();
    m_combo1 = std::make_unique<QComboBox>();
    m_combo2 = std::make_unique<QComboBox>();
    fillPortList(*m_combo1);
    fillRateList(*m_combo2);
    // As start-up leaves things: rate from the file, the receiver armed for 11 bytes.
    m_state = PortState{};
    // The rate stands in two places: CommRate, which a port selection opens with, and the
    // control's own settings, which remain in force when a rate is refused.
    m_state.CommRate = 19200;
    QVERIFY(m_comm->setSettings("19200,N,8,1"));
    // The tests expect 1 once a port has been chosen, so starting from 11 makes that change
    // visible.
    m_comm->setRThreshold(11);
    m_prompter = RecordingPrompter{};
    m_selection = std::make_unique<PortSelection>(*m_comm, m_state, m_prompter, m_combo1.get(),
                                                  m_combo2.get(), settingsPath());
}

// The selection goes first, because it was handed the boxes and the control that are freed after
// it.
void TestPortSelection::cleanup()
{
    m_selection.reset();
    m_combo2.reset();
    m_combo1.reset();
    m_comm.reset();
    m_dir.reset();
}

void TestPortSelection::selectedEntry_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("editText"); // empty: leave what selecting shows
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing selected, showing COM4") << -1 << "COM4" << -1;
    QTest::newRow("COM1 selected") << 0 << "" << 0;
    QTest::newRow("COM16 selected") << 15 << "" << 15;
    // Typing over the box leaves the current index at 3, so the index alone would still report
    // COM4. The shown text has to match the entry's text, in letter case too, as the com4 row
    // shows.
    QTest::newRow("COM4 selected, COM9 typed over it") << 3 << "COM9" << -1;
    QTest::newRow("COM4 selected, com4 typed over it") << 3 << "com4" << -1;
    // An empty editText column already means "leave the box alone", so clearing it needs a marker
    // of its own.
    QTest::newRow("COM4 selected, box cleared") << 3 << "<none>" << -1;
}

void TestPortSelection::selectedEntry()
{
    QFETCH(int, index);
    QFETCH(QString, editText);
    QFETCH(int, expected);

    m_combo1->setCurrentIndex(index);
    if (editText == "<none>")
        m_combo1->setEditText({});
    else if (!editText.isEmpty())
        m_combo1->setEditText(editText);
    // The leading :: reaches the function under test, which this slot's name would otherwise hide.
    QCOMPARE(::selectedEntry(m_combo1.get()), expected);
}

void TestPortSelection::saveStoresPortAndRate_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rateEntry"); // -1: none selected
    QTest::addColumn<QString>("rateText"); // typed over the list when not empty
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("baud");

    // The row names are the expected file bytes in hex: 34 2C 31 39 32 30 30 0D 0A is "4,19200"
    // with CR LF.
    QTest::newRow("342C31393230300D0A") << 4 << 3 << "" << QByteArray::fromHex("342C31393230300D0A") << 19200;
    QTest::newRow("31362C393630300D0A") << 16 << 1 << "" << QByteArray::fromHex("31362C393630300D0A") << 9600;
    QTest::newRow("312C31343430300D0A") << 1 << 2 << "" << QByteArray::fromHex("312C31343430300D0A") << 14400;
    // No rate entry chosen: the first entry's rate, whatever the box shows.
    QTest::newRow("342C343830300D0A no rate entry") << 4 << -1 << "" << QByteArray::fromHex("342C343830300D0A") << 4800;
    // The typed 38400 matches no entry, so it counts as no choice and the first rate, 4800, is
    // used, although index 3 is still current.
    QTest::newRow("342C343830300D0A 38400 typed") << 4 << 3 << "38400" << QByteArray::fromHex("342C343830300D0A") << 4800;
}

// A save that works has four results, checked together: the file, one box, an open port at the new
// rate, and the state and receiver settings brought into line.
void TestPortSelection::saveStoresPortAndRate()
{
    QFETCH(int, port);
    QFETCH(int, rateEntry);
    QFETCH(QString, rateText);
    QFETCH(QByteArray, file);
    QFETCH(int, baud);

    pickPort(port);
    m_combo2->setCurrentIndex(rateEntry);
    if (!rateText.isEmpty())
        m_combo2->setEditText(rateText);
    m_selection->saveSettings();

    QCOMPARE(fileBytes(settingsPath()), file);
    QCOMPARE(m_prompter.boxes.size(), 1);
    QCOMPARE(m_prompter.boxes[0].text, Saved);
    QCOMPARE(m_prompter.boxes[0].title, QStringLiteral("系统提示"));
    QCOMPARE(m_prompter.boxes[0].icon, Prompter::Icon::None);

    QVERIFY(m_comm->PortOpen());
    QCOMPARE(m_comm->openedPort, std::int16_t(port));
    QCOMPARE(m_comm->openedBaud, baud);
    QCOMPARE(m_state.CommNum, std::int16_t(port));
    QCOMPARE(m_state.CommRate, std::int16_t(baud));
    QVERIFY(m_state.PortReady);
    // Down from the 11 that init set: the save arms the receiver afresh.
    QCOMPARE(m_comm->RThreshold(), 1);
    QCOMPARE(m_comm->InputMode(), 1);
    QDir dir(m_dir->path());
    // Hidden files are listed too, so a temporary file left behind by the save would fail here.
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList{"comm.set"});
}

// A typed port is not a chosen one. The save asks for a port and stops before touching the file,
// yet the port that was open is closed.
void TestPortSelection::saveWithoutPortEntryChangesNothing()
{
    QVERIFY(putFile(settingsPath(), "2,9600\r\n"));
    pickPort(2);
    m_selection->portSelected();
    QVERIFY(m_comm->PortOpen());
    // Drops whatever the opening step recorded, so that the checks below see the save's boxes
    // alone.
    m_prompter.boxes.clear();

    m_combo1->setEditText("COM5"); // typed, not chosen
    m_combo2->setCurrentIndex(3);
    m_selection->saveSettings();

    QCOMPARE(m_prompter.texts(), QStringList{PickPort});
    QCOMPARE(m_prompter.boxes[0].title, QString());
    QCOMPARE(m_prompter.boxes[0].icon, Prompter::Icon::None);
    QVERIFY(!m_comm->PortOpen());
    // Still the one opening from portSelected: the save did not go on to COM5 or back to COM2.
    QCOMPARE(m_comm->openCount, 1);
    QCOMPARE(fileBytes(settingsPath()), QByteArray("2,9600\r\n"));
}

// Storing does not depend on the port opening. Port 5 is missing, yet "5,9600" is written, and the
// failure to open takes the place of the success box.
void TestPortSelection::saveWithPortThatDoesNotOpenStillStores()
{
    m_comm->setAvailablePorts({1});
    pickPort(5);
    m_combo2->setCurrentIndex(1);
    m_selection->saveSettings();

    QCOMPARE(fileBytes(settingsPath()), QByteArray("5,9600\r\n"));
    QCOMPARE(m_prompter.texts(), QStringList{OpenFailed});
    QCOMPARE(m_prompter.boxes[0].title, QString());
    QCOMPARE(m_prompter.boxes[0].icon, Prompter::Icon::None);
    QVERIFY(!m_comm->PortOpen());
    // PortReady is set even though the port is closed, so it must not be read as "the port is
    // open".
    QVERIFY(m_state.PortReady);
    QCOMPARE(m_comm->RThreshold(), 1);
}

void TestPortSelection::saveThatCannotWriteSaysSo()
{
    // A directory cannot be made under a file's name, for root as for anyone.
    QVERIFY(putFile(m_dir->filePath("plain"), "7,4800\r\n"));
    const QString path = m_dir->filePath("plain/comm.set");
    // A second selection on the same control, state and boxes, differing from the fixture's in its
    // file path alone.
    PortSelection selection(*m_comm, m_state, m_prompter, m_combo1.get(), m_combo2.get(), path);
    pickPort(4);
    m_combo2->setCurrentIndex(3);
    selection.saveSettings();

    QCOMPARE(m_prompter.boxes.size(), 1);
    // Compared by its beginning, since the rest of the text varies: it names the path, which the
    // next line looks for.
    QVERIFY(m_prompter.boxes[0].text.startsWith(QStringLiteral("串口设置保存失败")));
    QVERIFY(m_prompter.boxes[0].text.contains(QDir::toNativeSeparators(path)));
    QCOMPARE(m_prompter.boxes[0].title, QStringLiteral("系统信息"));
    QCOMPARE(m_prompter.boxes[0].icon, Prompter::Icon::Warning);
    // The failed write does not hold back the port, which opens all the same.
    QVERIFY(m_comm->PortOpen());
    QVERIFY(!QFile::exists(path));
}

// With both steps failing, each gets a box of its own, the file's first and the port's second, and
// the success box stays away.
void TestPortSelection::saveWithNeitherPortNorFileReportsBoth()
{
    // An empty list means that no port can be opened, not that there is no restriction.
    m_comm->setAvailablePorts({});
    QVERIFY(putFile(m_dir->filePath("plain"), "7,4800\r\n"));
    const QString path = m_dir->filePath("plain/comm.set");
    PortSelection selection(*m_comm, m_state, m_prompter, m_combo1.get(), m_combo2.get(), path);
    pickPort(4);
    selection.saveSettings();

    QCOMPARE(m_prompter.boxes.size(), 2);
    QVERIFY(m_prompter.boxes[0].text.startsWith(QStringLiteral("串口设置保存失败")));
    QCOMPARE(m_prompter.boxes[1].text, OpenFailed);
    QVERIFY(!m_prompter.texts().contains(Saved));
}

// When the old port will not close, the save gives up before writing: the file keeps port 4, one
// warning appears and nothing is opened.
void TestPortSelection::saveOnStuckPortWarnsAndKeepsTheFile()
{
    QVERIFY(putFile(settingsPath(), "4,19200\r\n"));
    pickPort(4);
    m_selection->portSelected();
    QVERIFY(m_comm->PortOpen());
    // Set after port 4 has opened, since that first opening has to work normally.
    m_comm->setStuckOpen(true);

    pickPort(6);
    m_combo2->setCurrentIndex(0);
    m_selection->saveSettings();

    QCOMPARE(m_prompter.boxes.size(), 1);
    QCOMPARE(m_prompter.boxes[0].text, InUse);
    QCOMPARE(m_prompter.boxes[0].title, QStringLiteral("系统信息"));
    QCOMPARE(m_prompter.boxes[0].icon, Prompter::Icon::Warning);
    QCOMPARE(fileBytes(settingsPath()), QByteArray("4,19200\r\n"));
    QCOMPARE(m_comm->openCount, 1);
    // The control kept port 4 (it refuses a new port while open), and CommNum says so.
    QCOMPARE(m_state.CommNum, std::int16_t(4));
}

// Choosing a port opens it at the rate in PortState, not at the one shown in the rate box. The
// box's 9600 takes effect with the save at the end, which also creates the file.
void TestPortSelection::selectionOpensAtTheStoredRate()
{
    m_combo2->setCurrentIndex(1); // "9600" chosen, not saved
    pickPort(2);
    m_selection->portSelected();

    QVERIFY(m_prompter.boxes.isEmpty());
    QVERIFY(m_comm->PortOpen());
    QCOMPARE(m_comm->openedPort, std::int16_t(2));
    QCOMPARE(m_comm->openedBaud, 19200);
    QCOMPARE(m_state.CommNum, std::int16_t(2));
    QCOMPARE(m_state.CommRate, std::int16_t(19200));
    QVERIFY(m_state.PortReady);
    QCOMPARE(m_comm->RThreshold(), 1);
    QCOMPARE(m_comm->InputMode(), 1);
    // Selecting a port leaves the disk alone, so no file exists until the save below.
    QVERIFY(!QFile::exists(settingsPath()));

    // Choosing another port closes the first and opens the new one.
    pickPort(3);
    m_selection->portSelected();
    // The count rises from 1 to 2, so the port was really opened again rather than just
    // renumbered.
    QCOMPARE(m_comm->openCount, 2);
    QCOMPARE(m_comm->openedPort, std::int16_t(3));
    QCOMPARE(m_comm->openedBaud, 19200);

    // Only the save applies the chosen rate.
    m_selection->saveSettings();
    QCOMPARE(m_comm->openedBaud, 9600);
    QCOMPARE(fileBytes(settingsPath()), QByteArray("3,9600\r\n"));
}

// COM44 is typed and matches no entry, so the open port is closed and the user is asked to choose.
// The count of 1 shows that no other port was tried.
void TestPortSelection::selectionWithoutEntryClosesAndAsks()
{
    pickPort(4);
    m_selection->portSelected();
    QVERIFY(m_comm->PortOpen());

    m_combo1->setEditText("COM44");
    m_selection->portSelected();

    QCOMPARE(m_prompter.texts(), QStringList{PickPort});
    QCOMPARE(m_prompter.boxes[0].title, QString());
    QCOMPARE(m_prompter.boxes[0].icon, Prompter::Icon::None);
    QVERIFY(!m_comm->PortOpen());
    QCOMPARE(m_comm->openCount, 1);
}

// Unlike a save, which reports a port that does not open, a plain selection says nothing. The
// state still takes the new number and is marked ready, and the receiver is armed.
void TestPortSelection::selectionOfMissingPortIsSilent()
{
    m_comm->setAvailablePorts({4});
    pickPort(5);
    m_selection->portSelected();

    QVERIFY(m_prompter.boxes.isEmpty());
    QVERIFY(!m_comm->PortOpen());
    QVERIFY(m_state.PortReady);
    QCOMPARE(m_state.CommNum, std::int16_t(5));
    QCOMPARE(m_comm->RThreshold(), 1);
}

void TestPortSelection::selectionOnStuckPortStopsSilently()
{
    pickPort(4);
    m_selection->portSelected();
    m_comm->setStuckOpen(true);
    // The first selection already left 1 and true here. Putting back 11 and false shows whether
    // the second one stops early: had it run to its end, both would have changed again.
    m_comm->setRThreshold(11);
    m_state.PortReady = false;

    pickPort(7);
    m_selection->portSelected();

    // The same stuck port that makes a save warn is passed over in silence here.
    QVERIFY(m_prompter.boxes.isEmpty());
    QCOMPARE(m_comm->openCount, 1);
    QCOMPARE(m_comm->RThreshold(), 11);
    QVERIFY(!m_state.PortReady);
}

void TestPortSelection::selectionWithRefusedRateKeepsTheLineRate()
{
    // A rate the control refuses is skipped; the port still opens, at the line's last rate.
    m_state.CommRate = 0;
    pickPort(4);
    m_selection->portSelected();

    QVERIFY(m_comm->PortOpen());
    QCOMPARE(m_comm->openedBaud, 19200);
    QVERIFY(m_state.PortReady);
}

void TestPortSelection::writtenBytes_data()
{
    QTest::addColumn<int>("commNum");
    QTest::addColumn<int>("commRate");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("342C31393230300D0A") << 4 << 19200 << QByteArray::fromHex("342C31393230300D0A");
    QTest::newRow("2D312C393630300D0A") << -1 << 9600 << QByteArray::fromHex("2D312C393630300D0A");
    // The lowest 16-bit value, written with its sign and all five digits, must come back unchanged
    // when read.
    QTest::newRow("31362C2D33323736380D0A") << 16 << -32768 << QByteArray::fromHex("31362C2D33323736380D0A");
    QTest::newRow("302C300D0A") << 0 << 0 << QByteArray::fromHex("302C300D0A");
}

void TestPortSelection::writtenBytes()
{
    QFETCH(int, commNum);
    QFETCH(int, commRate);
    QFETCH(QByteArray, bytes);

    // Longer than any row's expected bytes, so a write that did not cut the old content off would
    // leave a tail and fail the comparison.
    QVERIFY(putFile(settingsPath(), "a longer old line that must go entirely\r\n"));
    QString error;
    QVERIFY(writeSettingsFile(settingsPath(), std::int16_t(commNum), std::int16_t(commRate), &error));
    QCOMPARE(fileBytes(settingsPath()), bytes);

    // Reading the file back shows that the writer's output, negative numbers included, lies within
    // what the reader accepts.
    const std::optional<StoredSettings> back = readSettingsFile(settingsPath());
    QVERIFY(back);
    QCOMPARE(back->CommNum, std::int16_t(commNum));
    QCOMPARE(back->CommRate, std::int16_t(commRate));
}

// The accepted form is two decimal 16-bit numbers with a comma between them on the first line.
// Blanks may stand before a number and after the last one, and nothing but blanks and line ends
// may follow. Rejected rows carry zeros that the test does not compare.
void TestPortSelection::reading_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>": no file at all
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("commNum");
    QTest::addColumn<int>("commRate");

    QTest::newRow("missing") << QByteArray("<missing>") << false << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    QTest::newRow("342C31393230300D0A") << QByteArray("4,19200\r\n") << true << 4 << 19200;
    QTest::newRow("342C31393230300A") << QByteArray("4,19200\n") << true << 4 << 19200;
    QTest::newRow("342C3139323030") << QByteArray("4,19200") << true << 4 << 19200;
    QTest::newRow("20342C2031393230302009 0D0A") << QByteArray(" 4, 19200 \t\r\n") << true << 4 << 19200;
    QTest::newRow("342C30") << QByteArray("4,0") << true << 4 << 0;
    QTest::newRow("342C31323030") << QByteArray("4,1200") << true << 4 << 1200;
    QTest::newRow("2D312C39363030") << QByteArray("-1,9600") << true << -1 << 9600;
    // 38400 is above 32767, the largest 16-bit signed value, so the file is refused as a whole
    // rather than read with a wrapped rate. The next row does the same for the port number.
    QTest::newRow("342C33383430300D0A") << QByteArray("4,38400\r\n") << false << 0 << 0;
    QTest::newRow("34303030302C39363030") << QByteArray("40000,9600") << false << 0 << 0;
    QTest::newRow("616263") << QByteArray("abc") << false << 0 << 0;
    QTest::newRow("34") << QByteArray("4") << false << 0 << 0;
    QTest::newRow("342C") << QByteArray("4,") << false << 0 << 0;
    QTest::newRow("2C39363030") << QByteArray(",9600") << false << 0 << 0;
    QTest::newRow("342C31393230302C31") << QByteArray("4,19200,1") << false << 0 << 0;
    QTest::newRow("342C3139323030 0D0A 342C39363030") << QByteArray("4,19200\r\n4,9600") << false << 0 << 0;
    QTest::newRow("2B342C39363030") << QByteArray("+4,9600") << false << 0 << 0;
    QTest::newRow("3078342C39363030") << QByteArray("0x4,9600") << false << 0 << 0;
    // Blanks before the comma or inside a number are refused, although the row with " 4, 19200"
    // shows them allowed in front of a number.
    QTest::newRow("34202C 3139 323030") << QByteArray("4 ,19 200") << false << 0 << 0;
    // What editors leave: a byte-order mark in front, blanks and blank lines behind.
    QTest::newRow("EFBBBF342C3139323030") << QByteArray("\xEF\xBB\xBF" "4,19200") << true << 4 << 19200;
    QTest::newRow("EFBBBF342C31393230300D0A") << QByteArray("\xEF\xBB\xBF" "4,19200\r\n") << true << 4 << 19200;
    QTest::newRow("EFBBBF20342C39363030") << QByteArray("\xEF\xBB\xBF" " 4,9600") << true << 4 << 9600;
    QTest::newRow("342C3139323030 0D0A0D0A") << QByteArray("4,19200\r\n\r\n") << true << 4 << 19200;
    QTest::newRow("342C3139323030 0A0A0A") << QByteArray("4,19200\n\n\n") << true << 4 << 19200;
    QTest::newRow("342C3139323030 200D0A 20090D0A 20") << QByteArray("4,19200 \r\n \t\r\n ") << true << 4 << 19200;
    QTest::newRow("342C3139323030 0D0A0D0A 342C39363030") << QByteArray("4,19200\r\n\r\n4,9600") << false << 0 << 0;
    QTest::newRow("342C3139323030 0D0A 2D") << QByteArray("4,19200\r\n-") << false << 0 << 0;
    QTest::newRow("EFBBBFEFBBBF342C3139323030") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "4,19200") << false << 0 << 0;
    QTest::newRow("EFBB342C3139323030") << QByteArray("\xEF\xBB" "4,19200") << false << 0 << 0;
    QTest::newRow("342CEFBBBF3139323030") << QByteArray("4,\xEF\xBB\xBF" "19200") << false << 0 << 0;
    QTest::newRow("342C3139323030 EFBBBF") << QByteArray("4,19200\xEF\xBB\xBF") << false << 0 << 0;
    QTest::newRow("FFFE3400 2C00 31003900320030003000 UTF-16") << QByteArray::fromHex("FFFE34002C0031003900320030003000") << false << 0 << 0;
    QTest::newRow("342C3139323030 0D0A 0C") << QByteArray("4,19200\r\n\f") << false << 0 << 0;
    // The length of 8 keeps the zero byte, seven characters and the terminator. Without it the
    // array would end before the zero, and the row would repeat the valid "4,19200".
    QTest::newRow("342C3139323030 00") << QByteArray("4,19200\0", 8) << false << 0 << 0;
    QTest::newRow("a megabyte of digits") << QByteArray(1 << 20, '7') << false << 0 << 0;
    // Trailing blanks are fine in small numbers, so the refusal here comes from the sheer size of
    // the file.
    QTest::newRow("a valid line, then a megabyte of blanks")
        << QByteArray("4,19200") + QByteArray(1 << 20, ' ') << false << 0 << 0;
}

void TestPortSelection::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(int, commNum);
    QFETCH(int, commRate);

    // init gives each row an empty directory, so skipping the write is enough to have no file.
    if (content != "<missing>")
        QVERIFY(putFile(settingsPath(), content));
    const std::optional<StoredSettings> read = readSettingsFile(settingsPath());
    QCOMPARE(read.has_value(), valid);
    if (valid) {
        QCOMPARE(read->CommNum, std::int16_t(commNum));
        QCOMPARE(read->CommRate, std::int16_t(commRate));
    }
}

void TestPortSelection::writeFailureLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary directory

    // Each fails for root too, where a read-only mode would not stop a write.
    QTest::newRow("directory is a file") << "plain/comm.set";
    QTest::newRow("directory under a file") << "plain/sub/comm.set";
    QTest::newRow("target is a directory") << "folder";
}

// Builds both obstacles for each row, a file called plain and a directory called folder, then
// checks that the failed write gave a reason and left the two as they were.
void TestPortSelection::writeFailureLeavesTheOldFile()
{
    QFETCH(QString, target);

    QVERIFY(putFile(m_dir->filePath("plain"), "7,4800\r\n"));
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QString path = m_dir->filePath(target);

    QString error;
    QVERIFY(!writeSettingsFile(path, 4, 19200, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(m_dir->filePath("plain")), QByteArray("7,4800\r\n"));
    QVERIFY(QFileInfo(m_dir->filePath("folder")).isDir());
}

void TestPortSelection::writeMakesAMissingDirectory()
{
    // As an installed program's first save finds no configuration directory yet.
    const QString path = m_dir->filePath("config/kv4730-tool/comm.set");
    QString error;
    QVERIFY2(writeSettingsFile(path, 4, 19200, &error), qPrintable(error));
    QCOMPARE(fileBytes(path), QByteArray("4,19200\r\n"));
}

void TestPortSelection::writeFailingAtCommitLeavesTheOldFile()
{
    // The disk refuses the bytes (a file-size limit binds root as well): nothing is replaced.
    QVERIFY(putFile(settingsPath(), "2,4800\r\n"));
    QString error;
    // Starts as true, so the check after the block passes only if the write itself reported
    // failure.
    bool written = true;
    {
        // Four bytes are fewer than the nine of "4,19200" with CR LF. The inner block ends the
        // limit before the checks below, whose messages may go to a log file bound by the same
        // limit.
        FileSizeLimit limit(4);
        QVERIFY(limit.active());
        written = writeSettingsFile(settingsPath(), 4, 19200, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(settingsPath()), QByteArray("2,4800\r\n"));
    // The attempt must also clear up after itself: a partly written temporary file, hidden or not,
    // would be listed here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"comm.set"});
}

// The tests create QComboBox widgets, which need the QApplication this macro sets up.
QTEST_MAIN(TestPortSelection)
#include "tst_port_selection.moc"
