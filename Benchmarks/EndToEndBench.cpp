// SPDX-License-Identifier: MIT
// Measures the application as a person meets it: the real quorvel on an X server with a window
// manager and a tray, the fake camera at 1280x720 MJPEG 30 fps, the global shortcut pressed through
// XTEST. Then the same camera through a stock GStreamer player in a window of the panel's size, in
// the best stock order (scaled before it is converted: the reference the CPU ratio is taken
// against) and in the order that converts first. Memory is given as RSS, its anonymous and file
// backed parts, and PSS, with the files that hold the resident file memory after the showings.
// Prints one "name: value" line per figure, with its target as a comment; nothing is asserted.
// Runs inside with-xvfb, dbus-run-session and with-desktop (tools/run-e2e-bench sets that up).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gst/gst.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int measuredRuns = 20;
constexpr double sampleSeconds = 10.0;
/// The camera's colour, which nothing else on this desktop shows: the picture has arrived once the
/// panel's picture area shows it.
constexpr std::array<int, 3> cameraColour{0xE0, 0x74, 0x2C};
const QString cameraSerial = QStringLiteral("bench");

double millisecondsSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void pause(double seconds)
{
    QThread::usleep(static_cast<unsigned long>(seconds * 1e6));
}

/// Waits until done() holds, checking every `intervalMs`, or until the time is up.
bool waitUntil(const std::function<bool()> &done, double seconds, double intervalMs = 2.0)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QThread::usleep(static_cast<unsigned long>(intervalMs * 1000));
    }
    return true;
}

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
/// xcb hands out replies and events allocated with malloc.
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The X server as the benchmark sees it: input through XTEST, windows, and the screen's pixels.
class XDisplay final
{
public:
    XDisplay() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Every map of a top-level window (a frame, under a reparenting window manager) is reported
        // to the root's substructure listeners.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    ~XDisplay() { xcb_disconnect(m_connection); }

    Q_DISABLE_COPY_MOVE(XDisplay)

    bool isOpen() const { return xcb_connection_has_error(m_connection) == 0; }

    /// The key code whose first key symbol is `keysym`, or 0.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const XcbPointer<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr));
        if (!mapping)
            return 0;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int index = 0; index < count; ++index) {
            if (symbols[index * mapping->keysyms_per_keycode] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + index);
        }
        return 0;
    }

    void sendKey(xcb_keycode_t key, bool press)
    {
        xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    }

    /// Flushes and waits until the server has handled every request sent so far.
    void sync()
    {
        const XcbPointer<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    void flush() { xcb_flush(m_connection); }

    /// Top-level client windows of the process `pid` named `name`, as the window manager lists them.
    std::vector<xcb_window_t> clientWindows(qint64 pid, const QByteArray &name)
    {
        std::vector<xcb_window_t> found;
        const XcbPointer<xcb_get_property_reply_t> list(property(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW));
        if (!list)
            return found;
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
        for (int index = 0; index < count; ++index) {
            const XcbPointer<xcb_get_property_reply_t> owner(
                property(windows[index], atom("_NET_WM_PID"), XCB_ATOM_CARDINAL));
            if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
                *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != pid)
                continue;
            const XcbPointer<xcb_get_property_reply_t> title(
                property(windows[index], atom("_NET_WM_NAME"), atom("UTF8_STRING")));
            if (title && QByteArray(static_cast<const char *>(xcb_get_property_value(title.get())),
                                    xcb_get_property_value_length(title.get())) == name)
                found.push_back(windows[index]);
        }
        return found;
    }

    /// Every top-level client window, as the window manager lists them.
    std::vector<xcb_window_t> clientWindows()
    {
        const XcbPointer<xcb_get_property_reply_t> list(property(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW));
        if (!list)
            return {};
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
        return {windows, windows + xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t))};
    }

    /// Also listens to the window's own map and unmap notices.
    void watch(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    /// Whether the window and all its ancestors are mapped.
    bool viewable(xcb_window_t window)
    {
        const XcbPointer<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    /// The window's rectangle on the screen.
    std::optional<Rect> geometry(xcb_window_t window)
    {
        const XcbPointer<xcb_get_geometry_reply_t> size(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        const XcbPointer<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!size || !origin)
            return std::nullopt;
        return Rect{origin->dst_x, origin->dst_y, size->width, size->height};
    }

    /// The mean colour of a small square of the screen centred on (x, y), as r, g, b.
    std::optional<std::array<int, 3>> meanColour(int x, int y)
    {
        constexpr int side = 8;
        const XcbPointer<xcb_get_image_reply_t> image(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(x - side / 2),
                          static_cast<int16_t>(y - side / 2), side, side, ~0U),
            nullptr));
        // Xvfb's 24-bit screens store each pixel as four bytes, blue first.
        if (!image || xcb_get_image_data_length(image.get()) < side * side * 4)
            return std::nullopt;
        const uint8_t *data = xcb_get_image_data(image.get());
        std::array<int, 3> sum{0, 0, 0};
        for (int pixel = 0; pixel < side * side; ++pixel) {
            sum[0] += data[pixel * 4 + 2];
            sum[1] += data[pixel * 4 + 1];
            sum[2] += data[pixel * 4];
        }
        for (int &channel : sum)
            channel /= side * side;
        return sum;
    }

    /// Reads the events that have arrived, waiting for the first one at most `timeoutMs`; tells
    /// whether any was a map or unmap notice.
    bool readEvents(int timeoutMs)
    {
        bool mapping = false;
        const auto take = [&] {
            while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
                const XcbPointer<xcb_generic_event_t> event(raw);
                const uint8_t type = event->response_type & 0x7f;
                mapping = mapping || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY;
            }
        };
        take();
        if (mapping)
            return true;
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        if (::poll(&descriptor, 1, timeoutMs) > 0)
            take();
        return mapping;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        const QByteArray key(name);
        if (const auto known = m_atoms.constFind(key); known != m_atoms.constEnd())
            return *known;
        const XcbPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(key.size()), name), nullptr));
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_atoms.insert(key, value);
        return value;
    }

    xcb_get_property_reply_t *property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        return xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 4096),
                                      nullptr);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

/// What /proc tells of one thread.
struct ThreadSample {
    QByteArray name;
    qint64 cpuTicks = 0;
    qint64 switches = 0;
};

/// What /proc tells of a process at one moment: CPU time and context switches, per thread.
struct ProcessSample {
    Clock::time_point time;
    qint64 cpuTicks = 0;
    QHash<QByteArray, ThreadSample> threads;

    qint64 switches() const
    {
        qint64 total = 0;
        for (const ThreadSample &thread : threads)
            total += thread.switches;
        return total;
    }
};

/// utime + stime in clock ticks from a stat line, and the name between its parentheses.
std::optional<std::pair<QByteArray, qint64>> readStat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the name: the state is field 0, utime field 11 and stime field 12.
    if (fields.size() < 13)
        return std::nullopt;
    return std::pair{line.mid(open + 1, close - open - 1), fields[11].toLongLong() + fields[12].toLongLong()};
}

/// The value of a "Key:   value" line of a status file, or 0.
qint64 statusValue(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

ProcessSample sampleProcess(qint64 pid)
{
    ProcessSample sample;
    sample.time = Clock::now();
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    if (const auto stat = readStat(base + QStringLiteral("/stat")))
        sample.cpuTicks = stat->second;
    const QDir tasks(base + QStringLiteral("/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto stat = readStat(tasks.filePath(task) + QStringLiteral("/stat"));
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!stat || !status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        sample.threads.insert(task.toLatin1(), {stat->first, stat->second,
                                                statusValue(text, "voluntary_ctxt_switches:") +
                                                    statusValue(text, "nonvoluntary_ctxt_switches:")});
    }
    return sample;
}

/// A process's resident memory as the kernel counts it, in MB: RSS and its anonymous and file
/// backed parts (/proc/PID/status), and PSS (/proc/PID/smaps_rollup), each shared page divided
/// among the processes that map it: what system monitors show as the process's own.
struct MemoryFigures {
    double rss = 0.0;
    double rssAnon = 0.0;
    double rssFile = 0.0;
    double rssShmem = 0.0;
    double pss = 0.0;
};

MemoryFigures measureMemory(qint64 pid)
{
    MemoryFigures figures;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray text = status.readAll();
        figures.rss = double(statusValue(text, "VmRSS:")) / 1024.0;
        figures.rssAnon = double(statusValue(text, "RssAnon:")) / 1024.0;
        figures.rssFile = double(statusValue(text, "RssFile:")) / 1024.0;
        figures.rssShmem = double(statusValue(text, "RssShmem:")) / 1024.0;
    }
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly))
        figures.pss = double(statusValue(rollup.readAll(), "Pss:")) / 1024.0;
    return figures;
}

/// The resident size in kB of each file a process maps, summed over its mappings of the file
/// (/proc/PID/smaps): the shared libraries, GStreamer plugins and Qt modules it has loaded.
QHash<QString, qint64> residentFileMappings(qint64 pid)
{
    QHash<QString, qint64> sizes;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return sizes;
    QString file;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's header: "start-end perms offset dev inode [path]"; its fields are "Key: value kB".
        if (!line.endsWith(" kB")) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            file = fields.size() >= 6 && fields[5].startsWith('/') ? QString::fromLocal8Bit(fields[5]) : QString();
        } else if (!file.isEmpty() && line.startsWith("Rss:")) {
            sizes[file] += statusValue(line, "Rss:");
        }
    }
    return sizes;
}

/// CPU use and wakeups of a process over a stretch of time.
struct Usage {
    double cpuPercent = 0.0;
    double wakeupsPerSecond = 0.0;
    /// Thread name, CPU percent and wakeups per second.
    std::vector<std::tuple<QByteArray, double, double>> threads;
};

Usage measureUsage(qint64 pid, double seconds)
{
    const ProcessSample before = sampleProcess(pid);
    pause(seconds);
    const ProcessSample after = sampleProcess(pid);
    const double elapsed = std::chrono::duration<double>(after.time - before.time).count();
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    Usage usage;
    usage.cpuPercent = 100.0 * double(after.cpuTicks - before.cpuTicks) / ticksPerSecond / elapsed;
    // Threads that ended within the stretch take their switches along; those that began count whole.
    qint64 switches = 0;
    for (auto thread = after.threads.cbegin(); thread != after.threads.cend(); ++thread) {
        const ThreadSample start = before.threads.value(thread.key());
        const qint64 threadSwitches = thread->switches - start.switches;
        switches += threadSwitches;
        usage.threads.emplace_back(thread->name,
                                   100.0 * double(thread->cpuTicks - start.cpuTicks) / ticksPerSecond / elapsed,
                                   double(threadSwitches) / elapsed);
    }
    usage.wakeupsPerSecond = double(switches) / elapsed;
    return usage;
}

/// The X server this benchmark talks to: the Xvfb started by the same with-xvfb, a sibling of one of
/// this process's ancestors.
std::optional<qint64> xServerPid()
{
    std::vector<qint64> ancestors;
    for (qint64 pid = getppid(); pid > 1;) {
        ancestors.push_back(pid);
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            break;
        pid = statusValue(status.readAll(), "PPid:");
    }
    const QDir processes(QStringLiteral("/proc"));
    for (const QString &entry : processes.entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile status(processes.filePath(entry) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        if (text.startsWith("Name:\tXvfb\n") &&
            std::find(ancestors.begin(), ancestors.end(), statusValue(text, "PPid:")) != ancestors.end())
            return pid;
    }
    return std::nullopt;
}

/// "min …, max … over N <what>" of values, which must not be empty.
QString spread(const std::vector<double> &values, const char *what)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("min %1, max %2 over %3 %4")
        .arg(*low, 0, 'f', 1)
        .arg(*high, 0, 'f', 1)
        .arg(values.size())
        .arg(QLatin1StringView(what));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void print(const char *name, double value, const QString &comment = {})
{
    if (comment.isEmpty())
        std::printf("%s: %.3f\n", name, value);
    else
        std::printf("%s: %.3f  # %s\n", name, value, comment.toUtf8().constData());
    std::fflush(stdout);
}

QString target(bool met, const QString &text)
{
    return QStringLiteral("target %1: %2").arg(text, met ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

void note(const QString &text)
{
    QTextStream(stderr) << "# " << text << Qt::endl;
}

/// Where the CPU time and the wakeups went, per thread name (a pool's threads share theirs).
void describeThreads(const char *label, const Usage &usage)
{
    struct Share {
        int threads = 0;
        double cpu = 0.0;
        double wakeups = 0.0;
    };
    std::vector<std::pair<QByteArray, Share>> shares;
    for (const auto &[name, cpu, wakeups] : usage.threads) {
        auto share = std::find_if(shares.begin(), shares.end(), [&](const auto &entry) { return entry.first == name; });
        if (share == shares.end())
            share = shares.insert(shares.end(), {name, Share{}});
        share->second.threads += 1;
        share->second.cpu += cpu;
        share->second.wakeups += wakeups;
    }
    std::sort(shares.begin(), shares.end(),
              [](const auto &left, const auto &right) { return left.second.wakeups > right.second.wakeups; });
    for (const auto &[name, share] : shares) {
        if (share.cpu > 0.0 || share.wakeups > 0.0)
            note(QStringLiteral("%1: %2 (%3 threads): %4 % CPU, %5 wakeups/s")
                     .arg(QLatin1StringView(label), QString::fromLatin1(name))
                     .arg(share.threads)
                     .arg(share.cpu, 0, 'f', 1)
                     .arg(share.wakeups, 0, 'f', 1));
    }
}

/// The memory figures of one moment of the application (or of the reference), as
/// "<phase>_rss_mb", "<phase>_rss_anon_mb", "<phase>_rss_file_mb" and "<phase>_pss_mb", with the
/// targets that moment has.
void printMemory(const QByteArray &phase, const MemoryFigures &memory, std::optional<double> rssTarget = {},
                 std::optional<double> anonTarget = {}, const QString &comment = {})
{
    const auto line = [&](const char *kind, double value, std::optional<double> limit) {
        QString text = limit ? target(value <= *limit, QStringLiteral("at most %1").arg(*limit)) : QString();
        if (!comment.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + comment;
        print(QByteArray(phase + kind).constData(), value, text);
    };
    line("_rss_mb", memory.rss, rssTarget);
    line("_rss_anon_mb", memory.rssAnon, anonTarget);
    line("_rss_file_mb", memory.rssFile, std::nullopt);
    line("_pss_mb", memory.pss, std::nullopt);
    if (memory.rssShmem > 0.05)
        note(QStringLiteral("%1: RssShmem %2 MB").arg(QLatin1StringView(phase)).arg(memory.rssShmem, 0, 'f', 1));
}

/// The files that hold the most of the application's resident file memory hidden after its
/// showings, with what each held before the first showing: what was loaded for the picture and
/// stays (plugins, Qt modules, codecs), for whoever looks for memory to save.
void describeFileMappings(const QHash<QString, qint64> &beforeShowing, const QHash<QString, qint64> &afterShowings)
{
    constexpr int listed = 20;
    std::vector<std::pair<QString, qint64>> files;
    for (auto file = afterShowings.cbegin(); file != afterShowings.cend(); ++file)
        files.emplace_back(file.key(), file.value());
    std::sort(files.begin(), files.end(),
              [](const auto &left, const auto &right) { return left.second > right.second; });
    qint64 total = 0;
    qint64 added = 0;
    for (const auto &[file, kilobytes] : files) {
        total += kilobytes;
        added += std::max<qint64>(0, kilobytes - beforeShowing.value(file));
    }
    note(QStringLiteral("resident file mappings hidden after showings: %1 MB in %2 files, %3 MB more than before the "
                        "first showing; the largest:")
             .arg(double(total) / 1024.0, 0, 'f', 1)
             .arg(files.size())
             .arg(double(added) / 1024.0, 0, 'f', 1));
    for (size_t index = 0; index < files.size() && index < size_t(listed); ++index) {
        const auto &[file, kilobytes] = files[index];
        const auto before = beforeShowing.constFind(file);
        note(QStringLiteral("  %1 MB %2 (%3)")
                 .arg(double(kilobytes) / 1024.0, 5, 'f', 1)
                 .arg(file,
                      before == beforeShowing.constEnd()
                          ? QStringLiteral("loaded by the showings")
                          : QStringLiteral("%1 MB before the first showing").arg(double(*before) / 1024.0, 0, 'f', 1)));
    }
    // What the showings loaded that the list above leaves out, so that none of it goes unseen.
    QStringList loaded;
    for (size_t index = size_t(listed); index < files.size(); ++index) {
        if (!beforeShowing.contains(files[index].first))
            loaded << QFileInfo(files[index].first).fileName();
    }
    if (!loaded.isEmpty())
        note(QStringLiteral("  also loaded by the showings: %1").arg(loaded.join(QStringLiteral(", "))));
}

/// One press of the global shortcut through XTEST, and what came of it.
class ShortcutDriver final
{
public:
    explicit ShortcutDriver(XDisplay &display) : m_display(display)
    {
        // The default shortcut: Ctrl + Alt + Super + K.
        m_modifiers = {display.keycode(0xffe3), display.keycode(0xffe9), display.keycode(0xffeb)};
        m_key = display.keycode(0x006b);
    }

    bool isUsable() const
    {
        return m_key != 0 && std::all_of(m_modifiers.begin(), m_modifiers.end(), [](auto key) { return key != 0; });
    }

    /// Presses the shortcut; the time returned is the moment the K key went down.
    Clock::time_point press()
    {
        for (const xcb_keycode_t modifier : m_modifiers)
            m_display.sendKey(modifier, true);
        m_display.sync();
        m_display.sendKey(m_key, true);
        const Clock::time_point sent = Clock::now();
        m_display.flush();
        m_display.sendKey(m_key, false);
        for (auto modifier = m_modifiers.rbegin(); modifier != m_modifiers.rend(); ++modifier)
            m_display.sendKey(*modifier, false);
        m_display.flush();
        return sent;
    }

private:
    XDisplay &m_display;
    std::array<xcb_keycode_t, 3> m_modifiers{};
    xcb_keycode_t m_key = 0;
};

/// The application under measurement, in a home of its own.
class Application final
{
public:
    Application(const QString &executable, const QString &home, const QString &cameras)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("QUORVEL_FAKE_CAMERA_DIR"), cameras);
        const QString runtime = home + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(home + QStringLiteral("/quorvel.log"));
        m_process.start(executable, {});
        m_process.waitForStarted();
    }

    ~Application()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    Q_DISABLE_COPY_MOVE(Application)

    qint64 pid() const { return m_process.processId(); }

    bool isRunning() const { return m_process.state() == QProcess::Running; }

    /// Asks for the quit sequence, as the session does at logout; true when it ended with status 0.
    bool quit()
    {
        m_process.terminate();
        return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

struct ShowFigures {
    double panelMs = 0.0;
    double firstFrameMs = 0.0;
    double cameraOpenMs = 0.0;
    double cameraStreamingMs = 0.0;
    bool colourAtMap = false;
};

/// The benchmark's hold on the preview panel: showing and hiding it with the shortcut.
class PanelProbe final
{
public:
    PanelProbe(XDisplay &display, ShortcutDriver &shortcut, qint64 pid, QString marker)
        : m_display(display),
          m_shortcut(shortcut),
          m_pid(pid),
          m_marker(std::move(marker))
    {}

    /// Shows the panel for the first time; finds its window and where its picture is.
    bool showFirstTime()
    {
        // The app may still be starting (its shortcut not yet grabbed): press until a panel shows.
        for (int attempt = 0; attempt < 20 && !m_window; ++attempt) {
            m_shortcut.press();
            waitUntil([&] { return findWindow(); }, 3.0, 10.0);
        }
        if (!m_window)
            return false;
        m_display.watch(*m_window);
        if (!waitUntil([&] { return m_display.viewable(*m_window); }, 5.0))
            return false;
        const std::optional<Rect> frame = m_display.geometry(*m_window);
        if (!frame)
            return false;
        m_frame = *frame;
        return waitUntil([&] { return showsCamera(); }, 20.0);
    }

    std::optional<ShowFigures> show()
    {
        ShowFigures figures;
        const Clock::time_point pressed = m_shortcut.press();
        // Each map notice (the client's, then its frame's) may be the one that makes it viewable.
        const Clock::time_point deadline = pressed + std::chrono::seconds(5);
        while (!m_display.viewable(*m_window)) {
            if (Clock::now() >= deadline)
                return std::nullopt;
            m_display.readEvents(50);
        }
        const Clock::time_point mapped = Clock::now();
        figures.panelMs = millisecondsSince(pressed, mapped);
        figures.colourAtMap = showsCamera();
        // The fake camera writes its marker, empty, as soon as the application has started it, and writes the
        // mode into it once the mode is negotiated and the first picture is ready to be pushed.
        std::optional<Clock::time_point> opened;
        std::optional<Clock::time_point> streaming;
        const bool shown = waitUntil(
            [&] {
                if (!opened && QFile::exists(m_marker))
                    opened = Clock::now();
                if (opened && !streaming && QFileInfo(m_marker).size() > 0)
                    streaming = Clock::now();
                return showsCamera();
            },
            10.0);
        if (!shown)
            return std::nullopt;
        const Clock::time_point painted = Clock::now();
        figures.firstFrameMs = millisecondsSince(pressed, painted);
        figures.cameraOpenMs = millisecondsSince(pressed, opened.value_or(painted));
        figures.cameraStreamingMs = millisecondsSince(pressed, streaming.value_or(painted));
        return figures;
    }

    /// Hides the panel and waits until the camera has stopped.
    bool hide()
    {
        m_shortcut.press();
        return waitUntil([&] { return !m_display.viewable(*m_window); }, 5.0) &&
               waitUntil([&] { return !QFile::exists(m_marker); }, 10.0, 10.0);
    }

    Rect frame() const { return m_frame; }

private:
    bool findWindow()
    {
        for (const xcb_window_t window : m_display.clientWindows(m_pid, "Quorvel")) {
            const std::optional<Rect> frame = m_display.geometry(window);
            // The tray icon shares the name; the panel is never below its minimum size.
            if (frame && frame->width >= 320 && frame->height >= 240) {
                m_window = window;
                return true;
            }
        }
        return false;
    }

    /// Whether the picture area, away from the badges and the spinner, shows the camera's colour.
    bool showsCamera()
    {
        const std::optional<std::array<int, 3>> colour =
            m_display.meanColour(m_frame.x + m_frame.width / 2, m_frame.y + m_frame.height / 4);
        if (!colour)
            return false;
        int distance = 0;
        for (size_t channel = 0; channel < 3; ++channel)
            distance += ((*colour)[channel] - cameraColour[channel]) * ((*colour)[channel] - cameraColour[channel]);
        return distance <= 300;
    }

    XDisplay &m_display;
    ShortcutDriver &m_shortcut;
    qint64 m_pid;
    QString m_marker;
    std::optional<xcb_window_t> m_window;
    Rect m_frame;
};

struct GstObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <typename T>
using GstPointer = std::unique_ptr<T, GstObjectDeleter>;

/// How long the fake camera takes on its own from PLAYING to its first picture. It makes its
/// pictures once per process and keeps them (this process made them in its first call), so this
/// is about what a real camera takes to start, and little of the time to the first frame.
std::optional<double> fakeCameraStartMs()
{
    const QByteArray description = QStringLiteral("quorvelfakecamerasrc serial=%1 ! "
                                                  "image/jpeg,width=1280,height=720,framerate=30/1 ! "
                                                  "fakesink name=sink sync=false")
                                       .arg(cameraSerial)
                                       .toUtf8();
    GError *error = nullptr;
    const GstPointer<GstElement> pipeline(gst_parse_launch(description.constData(), &error));
    if (error)
        g_error_free(error);
    if (!pipeline)
        return std::nullopt;
    const GstPointer<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    const GstPointer<GstPad> pad(gst_element_get_static_pad(sink.get(), "sink"));
    std::atomic<bool> arrived{false};
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer flag) {
            static_cast<std::atomic<bool> *>(flag)->store(true);
            return GST_PAD_PROBE_OK;
        },
        &arrived, nullptr);
    const Clock::time_point started = Clock::now();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const bool shown = waitUntil([&] { return arrived.load(); }, 10.0, 0.5);
    const double elapsed = millisecondsSince(started);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!shown)
        return std::nullopt;
    return elapsed;
}

struct ShowingFigures {
    Usage usage;
    MemoryFigures memory;
    std::optional<double> xServerCpuPercent;
};

ShowingFigures measureShowing(qint64 pid, std::optional<qint64> xServer)
{
    ShowingFigures figures;
    const ProcessSample serverBefore = xServer ? sampleProcess(*xServer) : ProcessSample{};
    figures.usage = measureUsage(pid, sampleSeconds);
    if (xServer) {
        const ProcessSample serverAfter = sampleProcess(*xServer);
        const double elapsed = std::chrono::duration<double>(serverAfter.time - serverBefore.time).count();
        figures.xServerCpuPercent =
            100.0 * double(serverAfter.cpuTicks - serverBefore.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / elapsed;
    }
    figures.memory = measureMemory(pid);
    return figures;
}

/// How the stock player orders its elements: the best order scales the decoded picture to the
/// window's size before converting it, so that the conversion sees the window's pixels alone; the
/// other converts the whole picture first.
enum class StockOrder { scaleFirst, convertFirst };

/// The same camera through a stock GStreamer player, decoded, scaled and converted by stock
/// elements into an X window of `size`, measured as the application is while it shows.
std::optional<ShowingFigures> measureStockPlayer(StockOrder order, const QString &cameras, const QString &marker,
                                                 const Rect &size, std::optional<qint64> xServer,
                                                 const QString &logPath)
{
    QProcess reference;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_FAKE_CAMERA_DIR"), cameras);
    reference.setProcessEnvironment(environment);
    reference.setProcessChannelMode(QProcess::MergedChannels);
    reference.setStandardOutputFile(logPath);
    const QString bang = QStringLiteral("!");
    QStringList arguments{QStringLiteral("quorvelfakecamerasrc"),
                          QStringLiteral("serial=") + cameraSerial,
                          bang,
                          QStringLiteral("image/jpeg,width=1280,height=720,framerate=30/1"),
                          bang,
                          QStringLiteral("queue"),
                          bang,
                          QStringLiteral("jpegdec"),
                          bang};
    if (order == StockOrder::scaleFirst)
        arguments << QStringLiteral("videoscale") << bang << QStringLiteral("videoconvert");
    else
        arguments << QStringLiteral("videoconvert") << bang << QStringLiteral("videoscale");
    arguments << bang << QStringLiteral("video/x-raw,width=%1,height=%2").arg(size.width).arg(size.height) << bang
              << QStringLiteral("ximagesink") << QStringLiteral("sync=false");
    reference.start(QStringLiteral("gst-launch-1.0"), arguments);
    if (!reference.waitForStarted() || !waitUntil([&] { return QFile::exists(marker); }, 20.0, 10.0)) {
        QTextStream(stderr) << "error: the reference pipeline did not start" << Qt::endl;
        return std::nullopt;
    }
    pause(3.0);
    if (reference.state() != QProcess::Running) {
        QTextStream(stderr) << "error: the reference pipeline stopped" << Qt::endl;
        return std::nullopt;
    }
    const ShowingFigures figures = measureShowing(reference.processId(), xServer);
    reference.terminate();
    if (!reference.waitForFinished(10000))
        reference.kill();
    // The camera is free again before anything else opens it.
    waitUntil([&] { return !QFile::exists(marker); }, 10.0, 10.0);
    return figures;
}

/// The stock players' figures beside the application's: the CPU ratio is taken against the best
/// stock order (scale first), and once more against the order that converts first.
void printStockComparison(const ShowingFigures &showing, const ShowingFigures &scaleFirst,
                          const ShowingFigures &convertFirst)
{
    print("reference_showing_cpu_percent", scaleFirst.usage.cpuPercent,
          QStringLiteral("stock jpegdec ! videoscale ! videoconvert ! ximagesink"));
    print("reference_convert_first_showing_cpu_percent", convertFirst.usage.cpuPercent,
          QStringLiteral("stock jpegdec ! videoconvert ! videoscale ! ximagesink"));
    print("reference_showing_wakeups_per_s", scaleFirst.usage.wakeupsPerSecond);
    printMemory("reference_showing", scaleFirst.memory);
    if (scaleFirst.xServerCpuPercent)
        print("reference_showing_xserver_cpu_percent", *scaleFirst.xServerCpuPercent);
    const double ratio = scaleFirst.usage.cpuPercent > 0 ? showing.usage.cpuPercent / scaleFirst.usage.cpuPercent : 0;
    print("showing_cpu_ratio", ratio,
          target(ratio > 0 && ratio <= 0.5, QStringLiteral("at most 0.5 of the stock scale-first pipeline")));
    print("showing_cpu_ratio_vs_convert_first",
          convertFirst.usage.cpuPercent > 0 ? showing.usage.cpuPercent / convertFirst.usage.cpuPercent : 0);
    print("showing_rss_ratio", scaleFirst.memory.rss > 0 ? showing.memory.rss / scaleFirst.memory.rss : 0);
    describeThreads("reference", scaleFirst.usage);
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

int fail(const QString &text, const QString &logPath = {})
{
    QTextStream(stderr) << "error: " << text << Qt::endl;
    if (!logPath.isEmpty())
        QTextStream(stderr) << readAll(logPath) << Qt::endl;
    return 1;
}

constexpr int launchRuns = 9;

/// Whether the picture area of a window of at least the panel's minimum size shows the camera's
/// colour: at the same place the panel's picture is looked for, which a player's window of the
/// panel's size shows too.
bool windowShowsCamera(XDisplay &display, xcb_window_t window)
{
    if (!display.viewable(window))
        return false;
    const std::optional<Rect> frame = display.geometry(window);
    if (!frame || frame->width < 320 || frame->height < 240)
        return false;
    const std::optional<std::array<int, 3>> colour =
        display.meanColour(frame->x + frame->width / 2, frame->y + frame->height / 4);
    if (!colour)
        return false;
    int distance = 0;
    for (size_t channel = 0; channel < 3; ++channel)
        distance += ((*colour)[channel] - cameraColour[channel]) * ((*colour)[channel] - cameraColour[channel]);
    return distance <= 300;
}

/// Starts program and times it from the exec to a new top-level window showing the camera's
/// picture; the window's size is left in size. The process is ended afterwards, and waited for.
std::optional<double> timeToFirstPicture(XDisplay &display, QProcess &process, const QString &program,
                                         const QStringList &arguments, Rect *size = nullptr)
{
    const std::vector<xcb_window_t> before = display.clientWindows();
    const Clock::time_point started = Clock::now();
    process.start(program, arguments);
    std::optional<xcb_window_t> shown;
    waitUntil(
        [&] {
            for (const xcb_window_t window : display.clientWindows()) {
                if (std::find(before.begin(), before.end(), window) == before.end() &&
                    windowShowsCamera(display, window)) {
                    shown = window;
                    return true;
                }
            }
            return false;
        },
        10.0, 1.0);
    const double elapsed = millisecondsSince(started);
    if (shown && size)
        *size = display.geometry(*shown).value_or(Rect{});
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    // The next start finds no window of this one left.
    waitUntil([&] { return display.clientWindows().size() <= before.size(); }, 5.0, 10.0);
    if (!shown)
        return std::nullopt;
    return elapsed;
}

/// A new process of the application started with --toggle, onboarding done and its camera
/// remembered, from the exec to the first picture in its panel; then a stock player of the same
/// camera into a window of the panel's size, the same way. Each is started once first, so that
/// the disk is warm, and the two alternate so that both see the same load.
int reportLaunchFigures(XDisplay &display, const QString &executable, const QString &home, const QString &cameras)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QUORVEL_FAKE_CAMERA_DIR"), cameras);
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString log = home + QStringLiteral("/quorvel-launch.log");
    const auto launchApp = [&](Rect *size) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(log);
        return timeToFirstPicture(display, process, executable, {QStringLiteral("--toggle")}, size);
    };
    Rect panel;
    if (!launchApp(&panel))
        return fail(QStringLiteral("quorvel --toggle did not show the camera's picture"), log);
    const QString referenceLog = home + QStringLiteral("/reference-launch.log");
    const auto launchReference = [&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(referenceLog);
        return timeToFirstPicture(
            display, process, QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("quorvelfakecamerasrc"), QStringLiteral("serial=") + cameraSerial, QStringLiteral("!"),
             QStringLiteral("image/jpeg,width=1280,height=720,framerate=30/1"), QStringLiteral("!"),
             QStringLiteral("queue"), QStringLiteral("!"), QStringLiteral("jpegdec"), QStringLiteral("!"),
             QStringLiteral("videoscale"), QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"),
             QStringLiteral("video/x-raw,width=%1,height=%2").arg(panel.width).arg(panel.height), QStringLiteral("!"),
             QStringLiteral("ximagesink"), QStringLiteral("sync=false")});
    };
    if (!launchReference())
        return fail(QStringLiteral("the stock player did not show the camera's picture"), referenceLog);

    std::vector<double> appTimes;
    std::vector<double> referenceTimes;
    for (int run = 0; run < launchRuns; ++run) {
        pause(0.3);
        const std::optional<double> app = launchApp(nullptr);
        if (!app)
            return fail(QStringLiteral("launch %1: quorvel --toggle showed no picture").arg(run + 1), log);
        appTimes.push_back(*app);
        pause(0.3);
        const std::optional<double> reference = launchReference();
        if (!reference)
            return fail(QStringLiteral("launch %1: the stock player showed no picture").arg(run + 1), referenceLog);
        referenceTimes.push_back(*reference);
    }
    const auto range = [](const std::vector<double> &values) { return spread(values, "launches"); };
    const double appMs = median(appTimes);
    const double referenceMs = median(referenceTimes);
    print("launch_to_first_picture_ms", appMs,
          target(appMs <= 300.0, QStringLiteral("at most 300")) +
              QStringLiteral("; a new process with --toggle, from the exec to the picture in its panel; ") +
              range(appTimes));
    print("reference_launch_to_first_picture_ms", referenceMs,
          QStringLiteral("gst-launch-1.0 of the same camera, jpegdec ! videoscale ! videoconvert ! ximagesink; ") +
              range(referenceTimes));
    print("launch_to_first_picture_ratio", referenceMs > 0 ? appMs / referenceMs : 0,
          QStringLiteral("the application's median over the stock player's"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    gst_init(&argc, &argv);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // --launch-only: only the launch figures, for comparing two builds run after run.
    const bool launchOnly = arguments.size() == 3 && arguments.at(2) == QLatin1StringView("--launch-only");
    if (arguments.size() != 2 && !launchOnly) {
        QTextStream(stderr) << "usage: quorvel-e2e-bench <quorvel> [--launch-only]" << Qt::endl;
        return 2;
    }

    QTemporaryDir work;
    const QString cameras = work.filePath(QStringLiteral("cameras"));
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(cameras);
    QDir().mkpath(home + QStringLiteral("/.config/quorvel"));
    {
        QFile settings(home + QStringLiteral("/.config/quorvel/quorvel.conf"));
        QFile camera(cameras + QLatin1Char('/') + cameraSerial);
        if (!settings.open(QIODevice::WriteOnly) || !camera.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write to %1").arg(work.path()));
        settings.write("[General]\nonboardingCompleted=true\n");
        camera.write(QStringLiteral("name=Bench Camera\nbuiltin=1\nmodes=mjpeg:1280x720@30\ncolor=%1%2%3\n")
                         .arg(cameraColour[0], 2, 16, QLatin1Char('0'))
                         .arg(cameraColour[1], 2, 16, QLatin1Char('0'))
                         .arg(cameraColour[2], 2, 16, QLatin1Char('0'))
                         .toLatin1());
    }
    const QString marker = cameras + QLatin1Char('/') + cameraSerial + QStringLiteral(".streaming");
    const QString log = home + QStringLiteral("/quorvel.log");
    qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(cameras));
    // Once first, so that loading the plugin is not counted.
    if (!fakeCameraStartMs())
        return fail(QStringLiteral("the fake camera does not stream on its own"));

    XDisplay display;
    if (!display.isOpen())
        return fail(QStringLiteral("no X display"));
    ShortcutDriver shortcut(display);
    if (!shortcut.isUsable())
        return fail(QStringLiteral("the keyboard map has no Control_L, Alt_L, Super_L or k"));
    const std::optional<qint64> xServer = xServerPid();
    if (launchOnly)
        return reportLaunchFigures(display, arguments.at(1), home, cameras);

    Rect panelFrame;
    {
        Application app(arguments.at(1), home, cameras);
        PanelProbe panel(display, shortcut, app.pid(), marker);
        // Once started and settled, before anything was shown.
        pause(3.0);
        const MemoryFigures startupMemory = measureMemory(app.pid());
        const QHash<QString, qint64> startupFiles = residentFileMappings(app.pid());
        if (!panel.showFirstTime())
            return fail(QStringLiteral("the shortcut did not show a panel with the camera's picture"), log);
        panelFrame = panel.frame();
        note(QStringLiteral("camera mode: %1").arg(readAll(marker)));
        if (!panel.hide())
            return fail(QStringLiteral("the shortcut did not hide the panel and stop the camera"), log);

        std::vector<double> panelTimes;
        std::vector<double> frameTimes;
        std::vector<double> openTimes;
        std::vector<double> streamingTimes;
        std::vector<double> streamingToFrameTimes;
        // The fake camera's own start, taken between the runs so that both see the same load.
        std::vector<double> fakeCameraTimes;
        std::vector<double> frameTimesLessFakeCamera;
        int colourAtMap = 0;
        for (int run = 0; run < measuredRuns; ++run) {
            pause(0.3);
            const std::optional<ShowFigures> figures = panel.show();
            if (!figures)
                return fail(QStringLiteral("run %1: the panel or its picture did not appear").arg(run + 1), log);
            panelTimes.push_back(figures->panelMs);
            frameTimes.push_back(figures->firstFrameMs);
            openTimes.push_back(figures->cameraOpenMs);
            streamingTimes.push_back(figures->cameraStreamingMs);
            streamingToFrameTimes.push_back(figures->firstFrameMs - figures->cameraStreamingMs);
            colourAtMap += figures->colourAtMap ? 1 : 0;
            if (!panel.hide())
                return fail(QStringLiteral("run %1: the panel did not hide").arg(run + 1), log);
            if (const std::optional<double> fakeCameraMs = fakeCameraStartMs()) {
                fakeCameraTimes.push_back(*fakeCameraMs);
                frameTimesLessFakeCamera.push_back(figures->firstFrameMs - *fakeCameraMs);
            }
        }
        const auto range = [](const std::vector<double> &values) { return spread(values, "runs"); };
        const double panelMs = median(panelTimes);
        const double frameMs = median(frameTimes);
        print("shortcut_to_panel_ms", panelMs,
              target(panelMs <= 50.0, QStringLiteral("at most 50")) + QStringLiteral("; ") + range(panelTimes));
        print("shortcut_to_first_frame_ms", frameMs,
              target(frameMs <= 150.0, QStringLiteral("at most 150")) + QStringLiteral("; ") + range(frameTimes));
        print("shortcut_to_camera_open_ms", median(openTimes), range(openTimes));
        print("shortcut_to_camera_streaming_ms", median(streamingTimes),
              QStringLiteral("the mode negotiated and the first picture ready to leave the camera; ") +
                  range(streamingTimes));
        print("camera_streaming_to_first_frame_ms", median(streamingToFrameTimes),
              QStringLiteral("from there to the picture on the screen: the application's pipeline, decoding and "
                             "painting, and the X server; run by run; ") +
                  range(streamingToFrameTimes));
        if (!fakeCameraTimes.empty()) {
            print("fake_camera_first_picture_ms", median(fakeCameraTimes),
                  QStringLiteral("the fake camera on its own, from PLAYING to its first picture; ") +
                      range(fakeCameraTimes));
            print("shortcut_to_first_frame_less_fake_camera_ms", median(frameTimesLessFakeCamera),
                  QStringLiteral("what the application adds to the fake camera's own start, run by run; ") +
                      range(frameTimesLessFakeCamera));
        }
        if (colourAtMap > 0)
            note(QStringLiteral("%1 of %2 panels showed the camera's colour as soon as they were mapped (an old "
                                "picture, or a very fast start)")
                     .arg(colourAtMap)
                     .arg(measuredRuns));

        pause(2.0);
        const Usage hidden = measureUsage(app.pid(), sampleSeconds);
        const MemoryFigures idleMemory = measureMemory(app.pid());
        print("hidden_cpu_percent", hidden.cpuPercent, target(hidden.cpuPercent == 0.0, QStringLiteral("0")));
        print("hidden_wakeups_per_s", hidden.wakeupsPerSecond,
              target(hidden.wakeupsPerSecond == 0.0, QStringLiteral("none from the app's own timers")));
        printMemory("idle", idleMemory, 45.0, 8.0, QStringLiteral("hidden after showings"));
        printMemory("startup", startupMemory, std::nullopt, std::nullopt,
                    QStringLiteral("hidden, before the first showing"));
        describeFileMappings(startupFiles, residentFileMappings(app.pid()));
        describeThreads("hidden", hidden);

        if (!panel.show())
            return fail(QStringLiteral("the panel did not show for the showing figures"), log);
        pause(2.0);
        const ShowingFigures showing = measureShowing(app.pid(), xServer);
        print("showing_cpu_percent", showing.usage.cpuPercent);
        print("showing_wakeups_per_s", showing.usage.wakeupsPerSecond,
              target(showing.usage.wakeupsPerSecond <= 150.0, QStringLiteral("at most 150 at 30 fps")));
        printMemory("showing", showing.memory, 50.0);
        if (showing.xServerCpuPercent)
            print("showing_xserver_cpu_percent", *showing.xServerCpuPercent);
        describeThreads("showing", showing.usage);
        if (!panel.hide())
            return fail(QStringLiteral("the panel did not hide after the showing figures"), log);
        if (!app.quit())
            return fail(QStringLiteral("the application did not quit cleanly"), log);

        // The lighting check's share: the same showing in a fresh application with the check off,
        // and once more with it on, so that a drift of the load falls on both alike.
        std::vector<double> lightingOn{showing.usage.cpuPercent};
        std::vector<double> lightingOff;
        for (const bool lighting : {false, true}) {
            QFile settings(home + QStringLiteral("/.config/quorvel/quorvel.conf"));
            if (!settings.open(QIODevice::WriteOnly))
                return fail(QStringLiteral("cannot write to %1").arg(settings.fileName()));
            settings.write(lighting ? "[General]\nonboardingCompleted=true\n"
                                    : "[General]\nonboardingCompleted=true\nlightingHints=false\n");
            settings.close();
            Application again(arguments.at(1), home, cameras);
            PanelProbe againPanel(display, shortcut, again.pid(), marker);
            pause(2.0);
            if (!againPanel.showFirstTime())
                return fail(QStringLiteral("the panel did not show with the lighting check %1")
                                .arg(lighting ? QStringLiteral("on") : QStringLiteral("off")),
                            log);
            pause(2.0);
            const ShowingFigures figures = measureShowing(again.pid(), std::nullopt);
            (lighting ? lightingOn : lightingOff).push_back(figures.usage.cpuPercent);
            if (!againPanel.hide() || !again.quit())
                return fail(QStringLiteral("the application did not hide and quit"), log);
        }
        const auto mean = [](const std::vector<double> &values) {
            return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
        };
        print("showing_lighting_on_cpu_percent", mean(lightingOn),
              QStringLiteral("mean of %1 showings, the 720p30 camera").arg(lightingOn.size()));
        print("showing_lighting_off_cpu_percent", mean(lightingOff),
              QStringLiteral("lightingHints=false, %1 showing").arg(lightingOff.size()));
        const double lightingDifference = mean(lightingOn) - mean(lightingOff);
        print("showing_lighting_difference_cpu_percent", lightingDifference,
              target(lightingDifference < 0.5, QStringLiteral("under 0.5 % of one core")) +
                  QStringLiteral("; within the noise of the showing figures"));

        // The references: the same camera through stock elements into an X window of the panel's size.
        const QString referenceLog = work.filePath(QStringLiteral("reference.log"));
        const std::optional<ShowingFigures> stock =
            measureStockPlayer(StockOrder::scaleFirst, cameras, marker, panelFrame, xServer, referenceLog);
        const std::optional<ShowingFigures> stockConvertFirst =
            stock ? measureStockPlayer(StockOrder::convertFirst, cameras, marker, panelFrame, xServer, referenceLog)
                  : std::nullopt;
        if (!stock || !stockConvertFirst)
            return fail(QStringLiteral("the reference pipeline did not show"), referenceLog);
        printStockComparison(showing, *stock, *stockConvertFirst);
    }
    return reportLaunchFigures(display, arguments.at(1), home, cameras);
}
