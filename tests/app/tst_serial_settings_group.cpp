// The serial settings group on the real window, shown offscreen: which actions pick an entry of
// the port and rate lists, and a save that the next start-up reads back.

#include "support/file_bytes.h"
#include "support/window_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

// Compared whole with what the recording prompter collected, so a change of wording in the
// program's message fails these tests.
const QString PickPort = QStringLiteral("请选择端口");
const QString Saved = QStringLiteral("串口设置保存成功");

// One notch of the wheel over the list: down (-120) steps to the next entry.
void turnWheel(QComboBox *list, int angle)
{
    // The event carries its place twice, in the list's own coordinates and in the screen's; the
    // middle keeps both inside the list.
    const QPointF at(list->width() / 2.0, list->height() / 2.0);
    // Only the angle is given and the pixel distance stays null, as with a plain notched wheel. A
    // notch is 120 units.
    QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Delivered at once and not marked as coming from the window system, so Qt moves no focus for
    // it. That is why the unfocused case checks the list's focus policy separately.
    QCoreApplication::sendEvent(list, &wheel);
}

// The window shown and active, so that focus moves as it does on a desktop.
class ShownWindow : public WindowFixture
{
public:
    explicit ShownWindow(const QByteArray &commSet) : WindowFixture(commSet)
    {
        window->show();
        // Activation comes some time after show(), so it is waited for here. A failed QVERIFY only
        // leaves the function it stands in, so the result is kept and each test checks active()
        // before it relies on focus.
        m_active = QTest::qWaitForWindowActive(window.get());
    }
    bool active() const { return m_active; }

    // Looks the list up by object name, so that a data row can name it as plain text; a name that
    // no combo box bears gives null.
    QComboBox *list(const QString &name) { return window->findChild<QComboBox *>(name); }
    // A click into the list's text, where the operator types.
    void clickInto(QComboBox *list) { QTest::mouseClick(list->lineEdit(), Qt::LeftButton); }
    // A mouse press rather than click(), so that whatever focus change the press brings about
    // happens too.
    void clickSave() { QTest::mouseClick(ui().cmdCom, Qt::LeftButton); }

private:
    bool m_active = false;
};

} // namespace

// Each test opens a window on a comm.set of its own and works the lists with mouse, keys or wheel.
// The outcome is then read from the lists' indexes, from the ports and rates the fake control was
// opened with, from the boxes the prompter recorded and from the bytes of the file.
class TestSerialSettingsGroup : public QObject
{
    Q_OBJECT

private slots:
    void wheelOverUnfocusedListChangesNothing_data();
    void wheelOverUnfocusedListChangesNothing();
    void wheelOverFocusedPortListPicks();

    void focusLeavingSelectsNothing_data();
    void focusLeavingSelectsNothing();
    void storedPortWithoutEntryAsksAtSave();
    void rateListLeftWithoutPickSavesTheFirstRate();

    void operatorPicksAPort_data();
    void operatorPicksAPort();

    void saveIsReadBackByTheNextStartUp();
};

// With "4,9600" stored, COM4 is entry 3 and 9600 is entry 1, so both lists have a neighbour above
// and below. A wheel that acted would therefore show in either direction.
void TestSerialSettingsGroup::wheelOverUnfocusedListChangesNothing_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("angle");
    QTest::newRow("Combo1 down") << "Combo1" << -120;
    QTest::newRow("Combo1 up") << "Combo1" << 120;
    QTest::newRow("Combo2 down") << "Combo2" << -120;
    QTest::newRow("Combo2 up") << "Combo2" << 120;
}

void TestSerialSettingsGroup::wheelOverUnfocusedListChangesNothing()
{
    QFETCH(QString, list);
    QFETCH(int, angle);

    ShownWindow f(QByteArrayLiteral("4,9600\r\n"));
    QVERIFY(f.active());
    QComboBox *combo = f.list(list);
    // The window opens with the focus elsewhere; then the operator works in the station box.
    QVERIFY(!combo->hasFocus());
    f.ui().txtStationID->setFocus();
    QVERIFY(!combo->hasFocus());
    // Taken before the wheel turns, so that the same comparison serves both lists whatever entry
    // each starts on.
    const int index = combo->currentIndex();
    const QString text = combo->currentText();

    turnWheel(combo, angle);

    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(combo->currentText(), text);
    QVERIFY(f.ui().txtStationID->hasFocus());
    QCOMPARE(f.comm.openCount, 1); // start-up's open only
    QCOMPARE(int(f.comm.openedPort), 4);
    QVERIFY(f.comm.PortOpen());
    QVERIFY(f.prompter.boxes.isEmpty());
    // A real wheel first hands the focus to a widget whose policy includes the wheel.
    QVERIFY((combo->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
}

void TestSerialSettingsGroup::wheelOverFocusedPortListPicks()
{
    ShownWindow f(QByteArrayLiteral("4,9600\r\n"));
    QVERIFY(f.active());
    // The click gives the list the focus, the one thing that sets this case apart from the wheel
    // test above, where nothing may change.
    f.clickInto(f.ui().Combo1);
    QVERIFY(f.ui().Combo1->hasFocus());

    turnWheel(f.ui().Combo1, -120);

    // Start-up selected COM4, entry 3; one notch down gives entry 4, which is COM5.
    QCOMPARE(f.ui().Combo1->currentIndex(), 4);
    // The first open was start-up's on COM4, the second comes from the pick. The rate stays the
    // stored 9600.
    QCOMPARE(f.comm.openCount, 2);
    QCOMPARE(int(f.comm.openedPort), 5);
    QCOMPARE(f.comm.openedBaud, 9600);
}

void TestSerialSettingsGroup::focusLeavingSelectsNothing_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed"); // empty: leave the list's text as it is
    QTest::addColumn<bool>("byDeactivation"); // else by a click on another box

    QTest::newRow("Combo1 showing COM4") << "Combo1" << "" << false;
    // This text equals an entry exactly, while the next row differs from it in case only. Neither
    // may turn into a pick without Enter.
    QTest::newRow("Combo1 COM5 typed") << "Combo1" << "COM5" << false;
    QTest::newRow("Combo1 com5 typed") << "Combo1" << "com5" << false;
    QTest::newRow("Combo1 COM4, window deactivated") << "Combo1" << "" << true;
    QTest::newRow("Combo2 showing 19200") << "Combo2" << "" << false;
    QTest::newRow("Combo2 9600 typed") << "Combo2" << "9600" << false;
    QTest::newRow("Combo2 19200, window deactivated") << "Combo2" << "" << true;
}

// An editable QComboBox selects an entry by itself when editing ends with text equal to that
// entry, and losing the focus ends editing. Here that must not happen, or a port would be opened
// just because the operator clicked elsewhere.
void TestSerialSettingsGroup::focusLeavingSelectsNothing()
{
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(bool, byDeactivation);

    // Neither stored value has an entry: both lists show their text with nothing selected.
    ShownWindow f(QByteArrayLiteral("17,1200\r\n"));
    QVERIFY(f.active());
    QComboBox *combo = f.list(list);
    QCOMPARE(combo->currentIndex(), -1);
    // Attached after start-up, so both spies count only what the typing and the loss of focus
    // cause.
    QSignalSpy activated(combo, &QComboBox::activated);
    QSignalSpy indexChanged(combo, &QComboBox::currentIndexChanged);

    f.clickInto(combo);
    QVERIFY(combo->hasFocus());
    if (!typed.isEmpty()) {
        combo->lineEdit()->selectAll();
        // Keys sent to an editable combo box are passed on to its line edit. The selectAll()
        // before makes them replace the shown text instead of adding to it.
        QTest::keyClicks(combo, typed);
    }
    // Read after the typing, so the later comparison is with what the list itself made of the
    // keys, completion included.
    const QString shown = combo->currentText();

    QWidget other;
    // The focus can leave in two ways with different reasons: another window becomes active, or
    // another control of the same window is clicked. Both have to leave the list alone.
    if (byDeactivation) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    } else {
        QTest::mouseClick(f.ui().txtStationID, Qt::LeftButton);
    }
    QVERIFY(!combo->hasFocus());

    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(activated.size(), 0);
    QCOMPARE(indexChanged.size(), 0);
    // Port 17 has no entry, so start-up opened nothing, and the count must still be zero.
    QCOMPARE(f.comm.openCount, 0);
    QVERIFY(f.prompter.boxes.isEmpty());
}

void TestSerialSettingsGroup::storedPortWithoutEntryAsksAtSave()
{
    ShownWindow f(QByteArrayLiteral("17,9600\r\n"));
    QVERIFY(f.active());
    QCOMPARE(f.ui().Combo1->currentIndex(), -1);
    // The text reads COM4 although nothing is selected and 17 is stored, so the text alone cannot
    // tell whether a port was picked.
    QCOMPARE(f.ui().Combo1->currentText(), QStringLiteral("COM4"));

    f.clickInto(f.ui().Combo1);
    QVERIFY(f.ui().Combo1->hasFocus());
    // The list is left while it shows the name of a real entry. Were that taken as a pick, the
    // save would go through with COM4 instead of asking for a port.
    f.clickSave();

    QCOMPARE(f.prompter.texts(), QStringList{PickPort});
    QCOMPARE(f.ui().Combo1->currentIndex(), -1);
    QCOMPARE(f.comm.openCount, 0);
    QVERIFY(!f.comm.PortOpen());
    // The refused save leaves the file as it was, with the port that has no entry.
    QCOMPARE(fileBytes(f.settingsPath()), QByteArray("17,9600\r\n"));
}

void TestSerialSettingsGroup::rateListLeftWithoutPickSavesTheFirstRate()
{
    // The rate list shows "19200" with no entry selected: a save stores the first entry's rate.
    ShownWindow f(QByteArrayLiteral("4,1200\r\n"));
    QVERIFY(f.active());
    QCOMPARE(f.ui().Combo2->currentIndex(), -1);

    f.clickInto(f.ui().Combo2);
    f.clickSave();

    QCOMPARE(f.prompter.texts(), QStringList{Saved});
    QCOMPARE(f.ui().Combo2->currentIndex(), -1);
    // Port 4 is kept, and the rate comes from entry 0, which is 4800, not from the shown 19200 or
    // the stored 1200.
    QCOMPARE(fileBytes(f.settingsPath()), QByteArray("4,4800\r\n"));
    // Start-up opened the port at 1200, so 4800 here shows that the save reaches the port as well
    // as the file.
    QCOMPARE(f.comm.openedBaud, 4800);
}

void TestSerialSettingsGroup::operatorPicksAPort_data()
{
    // The test takes this text apart: "Down" is a single key, anything ending in " Enter" is typed
    // and confirmed, and the rest is a word and a port number for the open list.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("port"); // 0: no pick

    QTest::newRow("Down") << "Down" << 1;
    QTest::newRow("COM5 Enter") << "COM5 Enter" << 5;
    // Completion fills "COM" up to the first entry that begins with it, and Enter then picks that
    // one.
    QTest::newRow("COM Enter completes to COM1") << "COM Enter" << 1;
    QTest::newRow("com5 Enter") << "com5 Enter" << 0;
    // It begins like COM4 but equals no entry, so Enter may neither pick nor add one.
    QTest::newRow("COM44 Enter") << "COM44 Enter" << 0;
    QTest::newRow("click on COM7 in the open list") << "click 7" << 7;
    QTest::newRow("Enter on COM3 in the open list") << "list 3" << 3;
}

void TestSerialSettingsGroup::operatorPicksAPort()
{
    QFETCH(QString, how);
    QFETCH(int, port);

    ShownWindow f(QByteArrayLiteral("17,9600\r\n"));
    QVERIFY(f.active());
    QComboBox *combo = f.ui().Combo1;
    // An editable combo box can add typed text as a new entry on Enter. The count is compared
    // again at the end to show that none was added.
    const int entries = combo->count();
    f.clickInto(combo);

    if (how == "Down") {
        // Nothing is selected, index -1, so one step down lands on entry 0, COM1.
        QTest::keyClick(combo, Qt::Key_Down);
    } else if (how.endsWith(" Enter")) {
        combo->lineEdit()->selectAll();
        // Cuts off the six characters of " Enter": "COM5 Enter" types "COM5".
        QTest::keyClicks(combo, how.chopped(6));
        QTest::keyClick(combo, Qt::Key_Return);
    } else {
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // The number after the space is the port, and rows count from zero: "click 7" gives row 6.
        const int row = how.section(u' ', 1).toInt() - 1;
        if (how.startsWith("click")) {
            const QModelIndex entry = view->model()->index(row, 0);
            // An entry scrolled out of view has its rectangle outside the viewport, where a click
            // would miss it.
            view->scrollTo(entry);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
        } else {
            view->setCurrentIndex(view->model()->index(row, 0));
            QTest::keyClick(view, Qt::Key_Return);
        }
        QTRY_VERIFY(!view->isVisible());
    }

    QCOMPARE(combo->count(), entries);
    // Port 5 is entry 4; port 0, no pick, gives -1, nothing selected.
    QCOMPARE(combo->currentIndex(), port - 1);
    // Start-up opened nothing for port 17, so a single open can only be the pick's.
    QCOMPARE(f.comm.openCount, port ? 1 : 0);
    if (port) {
        QCOMPARE(combo->currentText(), QStringLiteral("COM%1").arg(port));
        QCOMPARE(int(f.comm.openedPort), port);
        QCOMPARE(f.comm.openedBaud, 9600);
        QVERIFY(f.state().PortReady);
    }
    QVERIFY(f.prompter.boxes.isEmpty());
}

void TestSerialSettingsGroup::saveIsReadBackByTheNextStartUp()
{
    ShownWindow f(QByteArrayLiteral("17,1200\r\n"));
    QVERIFY(f.active());
    f.clickInto(f.ui().Combo1);
    f.ui().Combo1->lineEdit()->selectAll();
    QTest::keyClicks(f.ui().Combo1, "COM6");
    QTest::keyClick(f.ui().Combo1, Qt::Key_Return);
    f.clickInto(f.ui().Combo2);
    f.ui().Combo2->lineEdit()->selectAll();
    QTest::keyClicks(f.ui().Combo2, "14400");
    // The stored 1200 has no entry, so the rate has to be picked as well; otherwise the save would
    // store 4800.
    QTest::keyClick(f.ui().Combo2, Qt::Key_Return);
    f.clickSave();
    // One box in all: the two picks before the save brought up none.
    QCOMPARE(f.prompter.texts(), QStringList{Saved});
    QCOMPARE(fileBytes(f.settingsPath()), QByteArray("6,14400\r\n"));

    // The next start-up, in the same directory, on a control of its own.
    FakeCommControl comm;
    // The control and the prompter are declared before the window that is handed them, so they are
    // destroyed after it.
    RecordingPrompter prompter;
    MainWindow next(comm, prompter, f.dir.path());
    // COM6 is entry 5 and 14400 is entry 2, counted from zero.
    QCOMPARE(next.ui().Combo1->currentIndex(), 5);
    QCOMPARE(next.ui().Combo2->currentIndex(), 2);
    QCOMPARE(int(next.state().CommNum), 6);
    QCOMPARE(int(next.state().CommRate), 14400);
    QVERIFY(comm.PortOpen());
    QCOMPARE(int(comm.openedPort), 6);
    QCOMPARE(comm.openedBaud, 14400);
    QVERIFY(prompter.boxes.isEmpty());
}

QTEST_MAIN(TestSerialSettingsGroup)
#include "tst_serial_settings_group.moc"
