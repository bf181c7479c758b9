// SPDX-License-Identifier: MIT
// The fake V4L2 device, preloaded into this test (LD_PRELOAD), driven through the system calls an application makes:
// open, ioctl, poll, select and close on the node path its description names.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

// Exercises the control interface of a simulated camera node and checks the errno codes, clamping,
// flags, events and log entries against fixed expectations. Before a test runs, init writes the
// description to a new temporary directory and publishes that directory in an environment
// variable, so a node may only be opened afterwards. The helper functions wrap single ioctls and
// hand back errno values or marker values that the tests compare. Tests about state shared between
// users of the node open a second descriptor, or start a command-line tool through runCtl as a
// second process. This path must match the path line of the description.
constexpr char nodePath[] = "/dev/video-fake-front";

// The control set of a typical UVC webcam: integers, a boolean auto mode with the value it governs, two menus (one
// with skipped indexes, as UVC's auto exposure has), a read-only control, and the class controls the loader adds.
constexpr char description[] = R"(# A webcam
path /dev/video-fake-front
card Fake Front Camera
control id=0x00980900 type=int min=-64 max=64 step=1 default=0 name=Brightness
control id=0x0098090c type=bool default=1 name=White Balance, Automatic
control id=0x0098091a type=int min=2800 max=6500 step=10 default=4600 inactive-when=0x0098090c:1 name=White Balance Temperature
control id=0x00980918 type=menu min=0 max=2 default=1 name=Power Line Frequency
item 0x00980918 0 Disabled
item 0x00980918 1 50 Hz
item 0x00980918 2 60 Hz
control id=0x0098091c type=int min=0 max=2 step=1 default=0 name=Backlight Compensation
control id=0x009a0901 type=menu min=0 max=3 default=3 name=Auto Exposure
item 0x009a0901 1 Manual Mode
item 0x009a0901 3 Aperture Priority Mode
control id=0x009a0902 type=int min=3 max=2047 step=1 default=250 inactive-when=0x009a0901:0,3 name=Exposure Time, Absolute
control id=0x009a090d type=int min=100 max=500 step=1 default=100 readonly name=Zoom, Absolute
control id=0x009a090a type=int min=0 max=255 step=5 default=0 volatile grabbed name=Focus, Absolute
)";

// Owns one descriptor on the node and closes it at the end of the scope, so a test that returns
// early from a failed check still releases it.
class FakeNode final
{
public:
    // A failed open is not reported here: fd() is then negative, and the destructor skips the
    // close.
    explicit FakeNode(int flags = O_RDWR) : m_fd(::open(nodePath, flags)) {}
    ~FakeNode()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor number twice, and by then the number could belong to
    // another open file.
    FakeNode(const FakeNode &) = delete;
    FakeNode &operator=(const FakeNode &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// An ioctl's errno, 0 on success.
int call(int fd, unsigned long request, void *argument)
{
    // errno is read only after a nonzero return, because a successful call need not reset it.
    return ::ioctl(fd, request, argument) == 0 ? 0 : errno;
}

// Reads one control through the array call. The zeroed which field means current values and allows
// a control of any class. *value is overwritten on failure too, so check the returned errno before
// using it.
int getControl(int fd, quint32 id, qint32 *value)
{
    v4l2_ext_control control{};
    control.id = id;
    v4l2_ext_controls controls{};
    controls.count = 1;
    controls.controls = &control;
    const int error = call(fd, VIDIOC_G_EXT_CTRLS, &controls);
    *value = control.value;
    return error;
}

// Folds a failed read into -99999, which lies outside the range of every control in the
// description (the lowest minimum is -64). The write tests use the same number as the expected
// result for controls that cannot be read.
qint32 valueOf(int fd, quint32 id)
{
    qint32 value = 0;
    return getControl(fd, id, &value) == 0 ? value : -99999;
}

// value goes in and out: the driver replaces it with what it accepted, so passing 300 for
// Brightness leaves 64 in the caller's variable. Reload the variable before reusing it for another
// write.
int setControl(int fd, quint32 id, qint32 *value)
{
    v4l2_ext_control control{};
    control.id = id;
    control.value = *value;
    v4l2_ext_controls controls{};
    controls.count = 1;
    controls.controls = &control;
    const int error = call(fd, VIDIOC_S_EXT_CTRLS, &controls);
    *value = control.value;
    return error;
}

// The failure value has all bits set, so it equals neither 0 nor any single flag, and a failed
// query cannot pass as a real answer.
quint32 flagsOf(int fd, quint32 id)
{
    v4l2_query_ext_ctrl query{};
    query.id = id;
    return call(fd, VIDIOC_QUERY_EXT_CTRL, &query) == 0 ? query.flags : 0xffffffffu;
}

// With flags at 0 there is no initial event and no feedback of changes made through this same
// descriptor. A failed QCOMPARE marks the test as failed but returns only from this helper.
void subscribe(int fd, quint32 id, quint32 flags = 0)
{
    v4l2_event_subscription subscription{};
    subscription.type = V4L2_EVENT_CTRL;
    subscription.id = id;
    subscription.flags = flags;
    QCOMPARE(call(fd, VIDIOC_SUBSCRIBE_EVENT, &subscription), 0);
}

// Waits (generously: another process writes the change) for the node to report an event as a real node does.
bool waitForEvent(int fd)
{
    // V4L2 signals events as priority data, not as readable data. The exact comparison rejects an
    // answer that also carries an error bit; the limit is 20 seconds.
    pollfd entry{fd, POLLPRI, 0};
    return ::poll(&entry, 1, 20000) == 1 && entry.revents == POLLPRI;
}

// Looks without waiting, so false only means that nothing has arrived yet. For a change made by
// another process, call waitForEvent first.
bool eventPending(int fd)
{
    pollfd entry{fd, POLLPRI, 0};
    return ::poll(&entry, 1, 0) == 1;
}

// The parts of a control event that the tests compare. The all-zero default stands for no control
// event, since no control has id 0.
struct ControlEvent {
    quint32 id = 0;
    quint32 changes = 0;
    qint32 value = 0;
    quint32 flags = 0;
};

// Takes one event off the queue. An empty queue and an event of another type both give the
// default, so checking the id or the value exposes them.
ControlEvent dequeue(int fd)
{
    v4l2_event event{};
    if (call(fd, VIDIOC_DQEVENT, &event) != 0 || event.type != V4L2_EVENT_CTRL)
        return {};
    // The count of events still pending is dropped here; a test that needs it issues
    // VIDIOC_DQEVENT itself.
    return {event.id, event.u.ctrl.changes, event.u.ctrl.value, event.u.ctrl.flags};
}

} // namespace

// Qt Test runs each private slot as a test, except init and the slots ending in _data, which
// supply rows to the test of the same name.
class tst_FakeV4l2 final : public QObject
{
    Q_OBJECT

private:
    // Runs the command-line tool (quorvel_use_fake_v4l2 names it) on the node as another process.
    QByteArray runCtl(const QStringList &arguments, int expectedExit = 0)
    {
        // The child inherits this process's environment, including the directory variable set by
        // init, and so works on the same node as the test.
        QProcess process;
        process.start(qEnvironmentVariable("QUORVEL_FAKE_V4L2_CTL"),
                      QStringList{QString::fromLatin1(nodePath)} + arguments);
        // A tool that cannot start, runs longer than a minute, crashes or exits with another code
        // gives "failed". That differs from the empty output expected of set and reset, so
        // comparing the output also checks the exit.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != expectedExit) {
            qWarning() << process.readAllStandardError();
            return QByteArray("failed");
        }
        return process.readAllStandardOutput();
    }

    // Trimming removes the final newline, which would otherwise add an empty last entry. A log
    // that cannot be opened gives an empty list, while an empty log gives a list with one empty
    // entry.
    QList<QByteArray> logLines() const
    {
        QFile log(m_dir->filePath(QStringLiteral("front.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return log.readAll().trimmed().split('\n');
    }

    // Assigning a new directory in init deletes the previous one with its contents; the last one
    // goes with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    // Qt Test calls this before every test and every data row, so a value stored by one row does
    // not reach the next.
    void init()
    {
        // A fresh directory per test: its own node, at the defaults, with an empty log.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QFile file(m_dir->filePath(QStringLiteral("front.v4l2")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(description);
        // Closing flushes the buffered text, so the description is complete on disk before the
        // variable below points to its directory.
        file.close();
        qputenv("QUORVEL_FAKE_V4L2_DIR", QFile::encodeName(m_dir->path()));
    }

    void capabilitiesOfACamera()
    {
        FakeNode node;
        QVERIFY(node.fd() >= 0);
        v4l2_capability capability{};
        QCOMPARE(call(node.fd(), VIDIOC_QUERYCAP, &capability), 0);
        // card is a fixed array of unsigned bytes, hence the cast; the copy stops at the first
        // null byte.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(capability.card)), QByteArray("Fake Front Camera"));
        QVERIFY(capability.device_caps & V4L2_CAP_VIDEO_CAPTURE);
        // This bit declares device_caps valid, which the check above relies on.
        QVERIFY(capability.capabilities & V4L2_CAP_DEVICE_CAPS);
    }

    void otherPathsAndDescriptorsReachTheSystem()
    {
        // This is an open fake node without subscriptions, used below as the quiet partner of a
        // real pipe.
        FakeNode missing(O_RDWR);
        QVERIFY(::open("/dev/video-fake-none", O_RDWR) < 0);
        QCOMPARE(errno, ENOENT);
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        QCOMPARE(::write(pipeFds[1], "abc", 3), ssize_t(3));
        int available = 0;
        // FIONREAD on a pipe has to be answered by the kernel: it reports the three bytes just
        // written.
        QCOMPARE(::ioctl(pipeFds[0], FIONREAD, &available), 0);
        QCOMPARE(available, 3);
        // One poll call covers a real and a fake descriptor. Only the pipe has something to
        // report, so the count is 1 and the node's revents stays 0.
        pollfd entries[2] = {{pipeFds[0], POLLIN, 0}, {missing.fd(), POLLPRI, 0}};
        QCOMPARE(::poll(entries, 2, 0), 1);
        QCOMPARE(entries[0].revents, short(POLLIN));
        QCOMPARE(entries[1].revents, short(0));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Opening can also go through openat. The path is absolute, so the directory argument has
        // no influence.
        const int viaOpenat = ::openat(AT_FDCWD, nodePath, O_RDWR | O_CLOEXEC);
        QVERIFY(viaOpenat >= 0);
        v4l2_capability capability{};
        QCOMPARE(call(viaOpenat, VIDIOC_QUERYCAP, &capability), 0);
        QCOMPARE(::close(viaOpenat), 0);
    }

    void enumeration()
    {
        FakeNode node;
        QList<quint32> ids;
        QList<quint32> types;
        v4l2_query_ext_ctrl query{};
        // With these flags the query returns the first control whose id is higher than the one
        // given; starting from 0 gives the first of all.
        query.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        int error = 0;
        while ((error = call(node.fd(), VIDIOC_QUERY_EXT_CTRL, &query)) == 0) {
            ids.append(query.id);
            types.append(query.type);
            if (query.id == V4L2_CID_EXPOSURE_ABSOLUTE) {
                QCOMPARE(QByteArray(query.name), QByteArray("Exposure Time, Absolute"));
                QCOMPARE(query.minimum, qint64(3));
                QCOMPARE(query.maximum, qint64(2047));
                QCOMPARE(query.step, quint64(1));
                QCOMPARE(query.default_value, qint64(250));
                QCOMPARE(query.elems, 1u);
                QCOMPARE(query.elem_size, 4u);
            }
            // The description gives no step for menus, yet the query reports 1.
            if (query.id == V4L2_CID_EXPOSURE_AUTO)
                QCOMPARE(query.step, quint64(1));
            // The answer holds the plain id of the control found. Without setting the flags again,
            // the next query would return that same control and the loop would not end.
            query.id |= V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        }
        QCOMPARE(error, EINVAL);
        // Ordered by id, not by the description: Power Line Frequency (0x00980918) comes before
        // White Balance Temperature (0x0098091a), although it is described after it. The two class
        // entries have no line of their own there.
        const QList<quint32> expected{V4L2_CID_USER_CLASS,
                                      V4L2_CID_BRIGHTNESS,
                                      V4L2_CID_AUTO_WHITE_BALANCE,
                                      V4L2_CID_POWER_LINE_FREQUENCY,
                                      V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                                      V4L2_CID_BACKLIGHT_COMPENSATION,
                                      V4L2_CID_CAMERA_CLASS,
                                      V4L2_CID_EXPOSURE_AUTO,
                                      V4L2_CID_EXPOSURE_ABSOLUTE,
                                      V4L2_CID_FOCUS_ABSOLUTE,
                                      V4L2_CID_ZOOM_ABSOLUTE};
        QCOMPARE(ids, expected);
        QCOMPARE(types.at(0), quint32(V4L2_CTRL_TYPE_CTRL_CLASS));
        QCOMPARE(types.at(1), quint32(V4L2_CTRL_TYPE_INTEGER));
        QCOMPARE(types.at(2), quint32(V4L2_CTRL_TYPE_BOOLEAN));
        QCOMPARE(types.at(3), quint32(V4L2_CTRL_TYPE_MENU));

        // The older query walks the same list; a plain id asks for that control; no compound control exists.
        QList<quint32> legacyIds;
        v4l2_queryctrl legacy{};
        legacy.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        while (call(node.fd(), VIDIOC_QUERYCTRL, &legacy) == 0) {
            legacyIds.append(legacy.id);
            legacy.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        QCOMPARE(legacyIds, expected);
        v4l2_query_ext_ctrl single{};
        single.id = V4L2_CID_ZOOM_ABSOLUTE;
        QCOMPARE(call(node.fd(), VIDIOC_QUERY_EXT_CTRL, &single), 0);
        QCOMPARE(single.flags & V4L2_CTRL_FLAG_READ_ONLY, quint32(V4L2_CTRL_FLAG_READ_ONLY));
        single = {};
        single.id = V4L2_CID_FOCUS_ABSOLUTE;
        QCOMPARE(call(node.fd(), VIDIOC_QUERY_EXT_CTRL, &single), 0);
        // The whole word is compared, so any further flag would fail, whereas the zoom check above
        // looks at one bit only.
        QCOMPARE(single.flags, quint32(V4L2_CTRL_FLAG_VOLATILE | V4L2_CTRL_FLAG_GRABBED));
        QCOMPARE(single.step, quint64(5));
        single = {};
        single.id = V4L2_CID_CONTRAST;
        QCOMPARE(call(node.fd(), VIDIOC_QUERY_EXT_CTRL, &single), EINVAL);
        single = {};
        single.id = V4L2_CTRL_FLAG_NEXT_COMPOUND;
        QCOMPARE(call(node.fd(), VIDIOC_QUERY_EXT_CTRL, &single), EINVAL);
    }

    void menus_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<quint32>("index");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("power line 50 Hz") << quint32(V4L2_CID_POWER_LINE_FREQUENCY) << 1u << QByteArray("50 Hz") << 0;
        QTest::newRow("auto exposure manual")
            << quint32(V4L2_CID_EXPOSURE_AUTO) << 1u << QByteArray("Manual Mode") << 0;
        // Index 0 lies within the menu's range of 0 to 3, but only items 1 and 3 are described, so
        // the range alone does not make an index valid.
        QTest::newRow("skipped index") << quint32(V4L2_CID_EXPOSURE_AUTO) << 0u << QByteArray() << EINVAL;
        QTest::newRow("past the maximum") << quint32(V4L2_CID_POWER_LINE_FREQUENCY) << 3u << QByteArray() << EINVAL;
        QTest::newRow("not a menu") << quint32(V4L2_CID_BRIGHTNESS) << 0u << QByteArray() << EINVAL;
    }

    void menus()
    {
        QFETCH(quint32, id);
        QFETCH(quint32, index);
        QFETCH(QByteArray, name);
        QFETCH(int, error);
        FakeNode node;
        v4l2_querymenu query{};
        query.id = id;
        query.index = index;
        QCOMPARE(call(node.fd(), VIDIOC_QUERYMENU, &query), error);
        // For rows that expect an error the name column is empty and is not compared.
        if (error == 0)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(query.name)), name);
    }

    // error is the result of the write and stored is what a later read gives. For a refused write
    // that is the default, or -99999 where the control cannot be read at all.
    void writeAsTheKernelDoes_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<qint32>("written");
        QTest::addColumn<int>("error");
        QTest::addColumn<qint32>("stored");
        QTest::newRow("in range") << quint32(V4L2_CID_BRIGHTNESS) << 12 << 0 << 12;
        QTest::newRow("above the maximum") << quint32(V4L2_CID_BRIGHTNESS) << 300 << 0 << 64;
        QTest::newRow("below the minimum") << quint32(V4L2_CID_BRIGHTNESS) << -300 << 0 << -64;
        // Steps count from the minimum of 2800: 3005 is 205 above it, and (205 + 5) / 10 gives 21
        // steps, so 3010. For 3004 the sum is 209, which gives 20 steps, so 3000.
        QTest::newRow("half a step rounds up") << quint32(V4L2_CID_WHITE_BALANCE_TEMPERATURE) << 3005 << 0 << 3010;
        QTest::newRow("less rounds down") << quint32(V4L2_CID_WHITE_BALANCE_TEMPERATURE) << 3004 << 0 << 3000;
        QTest::newRow("boolean") << quint32(V4L2_CID_AUTO_WHITE_BALANCE) << 7 << 0 << 1;
        QTest::newRow("menu item") << quint32(V4L2_CID_POWER_LINE_FREQUENCY) << 2 << 0 << 2;
        // Index 2 is inside the range but has no item, which gives EINVAL; the next row is beyond
        // the maximum and gives ERANGE.
        QTest::newRow("skipped menu index") << quint32(V4L2_CID_EXPOSURE_AUTO) << 2 << EINVAL << 3;
        QTest::newRow("menu out of range") << quint32(V4L2_CID_POWER_LINE_FREQUENCY) << 5 << ERANGE << 1;
        QTest::newRow("read-only") << quint32(V4L2_CID_ZOOM_ABSOLUTE) << 200 << EACCES << 100;
        // Auto Exposure starts at 3, which makes this control inactive. The flag is only a hint to
        // users and does not block the write.
        QTest::newRow("inactive is still written") << quint32(V4L2_CID_EXPOSURE_ABSOLUTE) << 500 << 0 << 500;
        QTest::newRow("grabbed") << quint32(V4L2_CID_FOCUS_ABSOLUTE) << 10 << EBUSY << 0;
        QTest::newRow("unknown") << quint32(V4L2_CID_CONTRAST) << 1 << EINVAL << -99999;
        QTest::newRow("control class") << quint32(V4L2_CID_CAMERA_CLASS) << 1 << EACCES << -99999;
    }

    void writeAsTheKernelDoes()
    {
        QFETCH(quint32, id);
        QFETCH(qint32, written);
        QFETCH(int, error);
        QFETCH(qint32, stored);
        FakeNode node;
        qint32 value = written;
        QCOMPARE(setControl(node.fd(), id, &value), error);
        if (error == 0)
            QCOMPARE(value, stored);
        QCOMPARE(valueOf(node.fd(), id), stored);
        // The values are the node's, not the descriptor's: a second open, and another process, read the same.
        FakeNode other;
        QCOMPARE(valueOf(other.fd(), id), stored);
        // Looks for the id as eight hex digits, then the value between spaces, such as "0x00980900
        // 12 ". The closing space keeps 12 from matching 120.
        if (stored != -99999)
            QVERIFY(runCtl({QStringLiteral("get")})
                        .contains(QByteArray("0x" + QByteArray::number(id, 16).rightJustified(8, '0') + ' ' +
                                             QByteArray::number(stored) + ' ')));

        // The single-control calls follow the same rules.
        v4l2_control single{id, written};
        // Writes the original number again, not the adjusted one, so this call has to do its own
        // clamping.
        QCOMPARE(call(node.fd(), VIDIOC_S_CTRL, &single), error);
        single = {id, 0};
        // A control that cannot be read fails here with the errno its write gave: EINVAL for the
        // unknown id, EACCES for the class.
        QCOMPARE(call(node.fd(), VIDIOC_G_CTRL, &single), stored == -99999 ? error : 0);
        if (stored != -99999)
            QCOMPARE(single.value, stored);
    }

    void aFailingArrayChangesNothing()
    {
        FakeNode node;
        v4l2_ext_control entries[3]{};
        entries[0].id = V4L2_CID_BRIGHTNESS;
        entries[0].value = 20;
        entries[1].id = V4L2_CID_BACKLIGHT_COMPENSATION;
        // 9 is above the maximum of 2, so it is clamped, not refused. Only the third entry, which
        // is read-only, makes the array fail.
        entries[1].value = 9;
        entries[2].id = V4L2_CID_ZOOM_ABSOLUTE;
        entries[2].value = 200;
        v4l2_ext_controls controls{};
        controls.count = 3;
        controls.controls = entries;
        // Setting reports the error at count: nothing was written. Trying names the failing entry.
        QCOMPARE(call(node.fd(), VIDIOC_S_EXT_CTRLS, &controls), EACCES);
        QCOMPARE(controls.error_idx, 3u);
        QCOMPARE(call(node.fd(), VIDIOC_TRY_EXT_CTRLS, &controls), EACCES);
        QCOMPARE(controls.error_idx, 2u);
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BRIGHTNESS), 0);
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BACKLIGHT_COMPENSATION), 0);

        // Trying clamps in place and stores nothing; setting the two writable ones stores both, clamped.
        controls.count = 2;
        QCOMPARE(call(node.fd(), VIDIOC_TRY_EXT_CTRLS, &controls), 0);
        QCOMPARE(entries[1].value, 2);
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BACKLIGHT_COMPENSATION), 0);
        // The try call replaced this entry with 2. Putting 9 back makes the set call clamp for
        // itself.
        entries[1].value = 9;
        QCOMPARE(call(node.fd(), VIDIOC_S_EXT_CTRLS, &controls), 0);
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BRIGHTNESS), 20);
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BACKLIGHT_COMPENSATION), 2);

        // Reading names the unknown entry; the defaults are read with V4L2_CTRL_WHICH_DEF_VAL and cannot be set.
        entries[1].id = V4L2_CID_CONTRAST;
        QCOMPARE(call(node.fd(), VIDIOC_G_EXT_CTRLS, &controls), EINVAL);
        QCOMPARE(controls.error_idx, 1u);
        entries[1].id = V4L2_CID_EXPOSURE_ABSOLUTE;
        controls.which = V4L2_CTRL_WHICH_DEF_VAL;
        QCOMPARE(call(node.fd(), VIDIOC_G_EXT_CTRLS, &controls), 0);
        // Brightness currently holds 20, so reading 0 shows that the default was returned and not
        // the current value.
        QCOMPARE(entries[0].value, 0);
        QCOMPARE(entries[1].value, 250);
        QCOMPARE(call(node.fd(), VIDIOC_S_EXT_CTRLS, &controls), EINVAL);
    }

    void inactiveWhileItsAutoModeIsOn_data()
    {
        QTest::addColumn<quint32>("autoId");
        QTest::addColumn<qint32>("manual");
        QTest::addColumn<qint32>("automatic");
        QTest::addColumn<quint32>("valueId");
        // Exposure counts as manual at 1 and automatic at 3, while white balance is a boolean with
        // 0 for manual, so each row carries its own pair.
        QTest::newRow("exposure") << quint32(V4L2_CID_EXPOSURE_AUTO) << qint32(V4L2_EXPOSURE_MANUAL)
                                  << qint32(V4L2_EXPOSURE_APERTURE_PRIORITY) << quint32(V4L2_CID_EXPOSURE_ABSOLUTE);
        QTest::newRow("white balance") << quint32(V4L2_CID_AUTO_WHITE_BALANCE) << 0 << 1
                                       << quint32(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    }

    void inactiveWhileItsAutoModeIsOn()
    {
        QFETCH(quint32, autoId);
        QFETCH(qint32, manual);
        QFETCH(qint32, automatic);
        QFETCH(quint32, valueId);
        FakeNode node;
        // Both auto modes are on by default, so the governed value starts inactive before anything
        // is written.
        QCOMPARE(flagsOf(node.fd(), valueId), quint32(V4L2_CTRL_FLAG_INACTIVE));
        QCOMPARE(flagsOf(node.fd(), autoId), 0u);
        qint32 value = manual;
        QCOMPARE(setControl(node.fd(), autoId, &value), 0);
        QCOMPARE(flagsOf(node.fd(), valueId), 0u);
        value = automatic;
        QCOMPARE(setControl(node.fd(), autoId, &value), 0);
        QCOMPARE(flagsOf(node.fd(), valueId), quint32(V4L2_CTRL_FLAG_INACTIVE));
    }

    void eventsFromAnotherProcess()
    {
        FakeNode node;
        subscribe(node.fd(), V4L2_CID_BRIGHTNESS);
        subscribe(node.fd(), V4L2_CID_WHITE_BALANCE_TEMPERATURE);
        QVERIFY(!eventPending(node.fd()));
        v4l2_event none{};
        // An empty queue answers with ENOENT here instead of waiting, although the node was opened
        // without O_NONBLOCK.
        QCOMPARE(call(node.fd(), VIDIOC_DQEVENT, &none), ENOENT);

        QCOMPARE(runCtl({QStringLiteral("set"), QStringLiteral("0x00980900=30")}), QByteArray());
        QVERIFY(waitForEvent(node.fd()));
        ControlEvent event = dequeue(node.fd());
        QCOMPARE(event.id, quint32(V4L2_CID_BRIGHTNESS));
        QCOMPARE(event.changes, quint32(V4L2_EVENT_CTRL_CH_VALUE));
        QCOMPARE(event.value, 30);
        QVERIFY(!eventPending(node.fd()));
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BRIGHTNESS), 30);

        // Turning the auto mode off changes the governed control's flags, an event of its own.
        QCOMPARE(runCtl({QStringLiteral("set"), QStringLiteral("0x0098090c=0")}), QByteArray());
        // Only the temperature is subscribed, not the auto mode itself, so the one event expected
        // is about the governed control.
        QVERIFY(waitForEvent(node.fd()));
        event = dequeue(node.fd());
        QCOMPARE(event.id, quint32(V4L2_CID_WHITE_BALANCE_TEMPERATURE));
        QCOMPARE(event.changes, quint32(V4L2_EVENT_CTRL_CH_FLAGS));
        QCOMPARE(event.flags, 0u);

        // A meeting app's reset: every control back at its default, one ioctl each; the events say so.
        QCOMPARE(runCtl({QStringLiteral("reset")}), QByteArray());
        QVERIFY(waitForEvent(node.fd()));
        QList<quint32> seen;
        // The reset writes controls one by one, so events may come in while this loop runs and an
        // id may repeat. It ends once two different ids are seen, after a wait without an event,
        // or after 100 rounds.
        for (int round = 0; round < 100 && seen.size() < 2; ++round) {
            if (!eventPending(node.fd()) && !waitForEvent(node.fd()))
                break;
            event = dequeue(node.fd());
            if (event.id == V4L2_CID_BRIGHTNESS)
                QCOMPARE(event.value, 0);
            if (event.id == V4L2_CID_WHITE_BALANCE_TEMPERATURE)
                QCOMPARE(event.flags, quint32(V4L2_CTRL_FLAG_INACTIVE));
            if (!seen.contains(event.id))
                seen.append(event.id);
        }
        // Sorting makes the comparison independent of the order in which the events arrived.
        std::sort(seen.begin(), seen.end());
        QCOMPARE(seen, (QList<quint32>{V4L2_CID_BRIGHTNESS, V4L2_CID_WHITE_BALANCE_TEMPERATURE}));
        QCOMPARE(valueOf(node.fd(), V4L2_CID_AUTO_WHITE_BALANCE), 1);

        // Once unsubscribed, nothing arrives.
        v4l2_event_subscription all{};
        all.type = V4L2_EVENT_ALL;
        QCOMPARE(call(node.fd(), VIDIOC_UNSUBSCRIBE_EVENT, &all), 0);
        QCOMPARE(runCtl({QStringLiteral("set"), QStringLiteral("0x00980900=5")}), QByteArray());
        // Reading 5 proves that the write took place, so the silence checked next comes from the
        // unsubscribing.
        QCOMPARE(valueOf(node.fd(), V4L2_CID_BRIGHTNESS), 5);
        QVERIFY(!eventPending(node.fd()));
    }

    void eventsWithinTheProcess()
    {
        FakeNode own;
        FakeNode other;
        subscribe(own.fd(), V4L2_CID_BRIGHTNESS);
        subscribe(other.fd(), V4L2_CID_BRIGHTNESS, V4L2_EVENT_SUB_FL_SEND_INITIAL);
        // The initial event carries the current value and flags.
        QVERIFY(eventPending(other.fd()));
        ControlEvent event = dequeue(other.fd());
        QCOMPARE(event.changes, quint32(V4L2_EVENT_CTRL_CH_VALUE | V4L2_EVENT_CTRL_CH_FLAGS));
        QCOMPARE(event.value, 0);

        // A change reaches the other descriptors but not the one that made it (no V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK);
        // two changes before a read merge into one event carrying the latest value.
        qint32 value = 7;
        QCOMPARE(setControl(own.fd(), V4L2_CID_BRIGHTNESS, &value), 0);
        value = 9;
        QCOMPARE(setControl(own.fd(), V4L2_CID_BRIGHTNESS, &value), 0);
        QVERIFY(!eventPending(own.fd()));
        QVERIFY(waitForEvent(other.fd()));
        // The raw event is needed for its pending count: 0 means that no second event waits behind
        // this one, so 7 and 9 were merged.
        v4l2_event raw{};
        QCOMPARE(call(other.fd(), VIDIOC_DQEVENT, &raw), 0);
        QCOMPARE(raw.u.ctrl.value, 9);
        QCOMPARE(raw.pending, 0u);
        QCOMPARE(call(other.fd(), VIDIOC_DQEVENT, &raw), ENOENT);

        // Events show in select's exception set too.
        value = 11;
        QCOMPARE(setControl(own.fd(), V4L2_CID_BRIGHTNESS, &value), 0);
        fd_set exceptions;
        FD_ZERO(&exceptions);
        FD_SET(other.fd(), &exceptions);
        FD_SET(own.fd(), &exceptions);
        timeval timeout{20, 0};
        // select needs the highest descriptor plus one, and returns the number of ready
        // descriptors. It also rewrites the set, leaving only the descriptor with an event.
        QCOMPARE(::select(std::max(own.fd(), other.fd()) + 1, nullptr, nullptr, &exceptions, &timeout), 1);
        QVERIFY(FD_ISSET(other.fd(), &exceptions));
        QVERIFY(!FD_ISSET(own.fd(), &exceptions));
        QCOMPARE(dequeue(other.fd()).value, 11);

        v4l2_event_subscription unknown{};
        unknown.type = V4L2_EVENT_CTRL;
        unknown.id = V4L2_CID_CONTRAST;
        QCOMPARE(call(own.fd(), VIDIOC_SUBSCRIBE_EVENT, &unknown), EINVAL);
    }

    void everyCallIsLogged()
    {
        {
            // The inner scope closes the node before the log is read; otherwise the final close
            // entry would not be there.
            FakeNode node;
            v4l2_capability capability{};
            QCOMPARE(call(node.fd(), VIDIOC_QUERYCAP, &capability), 0);
            qint32 value = 100;
            QCOMPARE(setControl(node.fd(), V4L2_CID_BRIGHTNESS, &value), 0);
            value = 1;
            QCOMPARE(setControl(node.fd(), V4L2_CID_ZOOM_ABSOLUTE, &value), EACCES);
            // The 0 passed in is replaced by the value read, and the log shows that result, 64.
            // The set call is likewise logged with its clamped value, not with 100.
            v4l2_control single{V4L2_CID_BRIGHTNESS, 0};
            QCOMPARE(call(node.fd(), VIDIOC_G_CTRL, &single), 0);
            v4l2_format format{};
            QCOMPARE(call(node.fd(), VIDIOC_G_FMT, &format), ENOTTY);
        }
        // The last ioctl is logged by number, as it is not one the node supports. That number
        // encodes the size of v4l2_format, which can differ between platforms, so it is computed.
        // For the refused write, error_idx=1 equals the count of one entry.
        const QList<QByteArray> expected{
            "open -> fd",
            "VIDIOC_QUERYCAP -> 0",
            "VIDIOC_S_EXT_CTRLS 0x00980900=64 -> 0",
            "VIDIOC_S_EXT_CTRLS 0x009a090d=1 -> EACCES error_idx=1",
            "VIDIOC_G_CTRL 0x00980900=64 -> 0",
            "ioctl 0x" + QByteArray::number(quint64(VIDIOC_G_FMT), 16).rightJustified(8, '0') + " -> ENOTTY",
            "close",
        };
        QCOMPARE(logLines(), expected);
    }
};

// Runs with a core application only, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_FakeV4l2)
#include "tst_FakeV4l2.moc"
