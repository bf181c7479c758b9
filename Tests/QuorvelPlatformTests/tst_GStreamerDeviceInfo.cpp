// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerDeviceInfo.h"
#include "GStreamer/GstHandle.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <memory>
#include <optional>

// Stand-ins for the devices a provider reports: only the GstDevice base class is under test, so
// the subclass adds nothing but an element to create. The second one carries the type name of the
// PipeWire provider's devices.
struct QuorvelTestDevice {
    // GObject needs the parent's instance struct to come first and to be embedded by value. That
    // layout is what makes a pointer to this struct usable as a GstDevice pointer.
    GstDevice parent;
};
struct QuorvelTestDeviceClass {
    // The class struct follows the same layout rule as the instance struct, so GST_DEVICE_CLASS
    // can view it as a GstDeviceClass and reach create_element.
    GstDeviceClass parentClass;
};
// The macro generates quorvel_test_device_get_type() and refers to quorvel_test_device_class_init
// and quorvel_test_device_init by name. Changing the prefix here means renaming those functions
// too.
G_DEFINE_TYPE(QuorvelTestDevice, quorvel_test_device, GST_TYPE_DEVICE)

static GstElement *quorvel_test_device_create_element(GstDevice *, const gchar *name)
{
    // The new element comes back with a floating reference, or as null when no plugin provides
    // videotestsrc.
    return gst_element_factory_make("videotestsrc", name);
}

static void quorvel_test_device_class_init(QuorvelTestDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = quorvel_test_device_create_element;
}

// The type macro refers to this function, so it has to exist even though there are no fields of
// its own to set up.
static void quorvel_test_device_init(QuorvelTestDevice *) {}

struct QuorvelTestPipeWireDevice {
    QuorvelTestDevice parent;
};
struct QuorvelTestPipeWireDeviceClass {
    QuorvelTestDeviceClass parentClass;
};
// The first argument also becomes the registered type name, so renaming the struct changes what a
// lookup by type name sees. The parent is given by calling its get_type function, which registers
// the parent first if that has not happened yet.
G_DEFINE_TYPE(QuorvelTestPipeWireDevice, quorvel_test_pipe_wire_device, quorvel_test_device_get_type())

static void quorvel_test_pipe_wire_device_class_init(QuorvelTestPipeWireDeviceClass *) {}

static void quorvel_test_pipe_wire_device_init(QuorvelTestPipeWireDevice *) {}

/// A provider's device properties, as key and string value.
using Properties = QMap<QString, QString>;

// This lets the optional travel through a QVariant, which addColumn and QFETCH rely on. It has to
// stand at global scope and before the first use of the type in a test table.
Q_DECLARE_METATYPE(std::optional<CameraDevice>)

char *toString(const CameraDevice &camera)
{
    // QCOMPARE picks up this overload to print both cameras when they differ, and it frees the
    // returned buffer itself, so the text must come from QTest::toString. Name and id are filled
    // in by one arg call, so a "%2" inside a camera's name is not replaced by the id.
    return QTest::toString(QStringLiteral("%1 (id %2, built in %3, continuity %4)")
                               .arg(camera.name, camera.id)
                               .arg(camera.isBuiltIn)
                               .arg(camera.isContinuityCamera));
}

namespace {

// Every entry becomes a string field. An empty map gives a structure without fields, not a null
// pointer, and the caller owns the result.
GstStructurePtr structure(const Properties &properties)
{
    GstStructurePtr result(gst_structure_new_empty("test-proplist"));
    for (auto entry = properties.cbegin(); entry != properties.cend(); ++entry) {
        // The UTF-8 buffers are temporaries that live until the end of this statement, which is
        // long enough because the structure copies the string. The closing nullptr ends the
        // variable argument list.
        gst_structure_set(result.get(), entry.key().toUtf8().constData(), G_TYPE_STRING,
                          entry.value().toUtf8().constData(), nullptr);
    }
    return result;
}

// Builds a device the way a provider would, entirely through construction properties. The device
// keeps its own hold on caps and properties, so the local smart pointers may release theirs on
// return. A new GstDevice starts with a floating reference, hence gstAdoptFloating instead of
// plain construction of the pointer.
GstObjectPtr<GstDevice> makeDevice(GType type, const QString &name, const QString &caps, const Properties &properties)
{
    // An empty string stands for a device without caps. gst_caps_from_string also returns null for
    // text it cannot parse, so a typo in a row that expects no camera would turn it into a second
    // "no caps" case and still pass.
    const GstCapsPtr parsedCaps(caps.isEmpty() ? nullptr : gst_caps_from_string(caps.toUtf8().constData()));
    const GstStructurePtr props = structure(properties);
    return gstAdoptFloating(
        static_cast<GstDevice *>(g_object_new(type, "display-name", name.toUtf8().constData(), "caps", parsedCaps.get(),
                                              "device-class", "Video/Source", "properties", props.get(), nullptr)));
}

/// A made-up sysfs: a laptop's xHCI controller with the built-in camera on a fixed port, an
/// external camera (seen at two node numbers and on a second port, as after being plugged in
/// again), cameras whose ports say "unknown" or nothing, and a loopback device outside USB.
/// class/video4linux links each node to its device directory, as the kernel does.
class FakeSysfs
{
public:
    // Each step runs only if the ones before it succeeded, so the first failure ends the chain and
    // is what the caller sees. The "removable" file sits in the port directory, three levels above
    // a node's own directory: video0, video4linux, 1-5:1.0, then 1-5.
    bool create()
    {
        if (!m_root.isValid())
            return false;
        const QString usb = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1");
        // The hub's own "unknown" is what a search upwards from video7 arrives at, since port 1-8
        // gets no such file.
        bool ok = attribute(usb, QStringLiteral("removable"), QStringLiteral("unknown"));
        ok = ok && attribute(usb + QStringLiteral("/1-5"), QStringLiteral("removable"), QStringLiteral("fixed"));
        ok = ok && node(usb + QStringLiteral("/1-5/1-5:1.0"), QStringLiteral("video0"), 0);
        // Same interface as video0 but index 1: one camera offers a picture node and a metadata
        // node, and only the index tells them apart.
        ok = ok && node(usb + QStringLiteral("/1-5/1-5:1.0"), QStringLiteral("video1"), 1);
        ok = ok && attribute(usb + QStringLiteral("/1-2"), QStringLiteral("removable"), QStringLiteral("removable"));
        ok = ok && node(usb + QStringLiteral("/1-2/1-2:1.0"), QStringLiteral("video2"), 0);
        ok = ok && node(usb + QStringLiteral("/1-2/1-2:1.0"), QStringLiteral("video3"), 1);
        // Index 0 again on the same port, so video4 equals video2 in everything but its number.
        // The "renumbered" rows depend on that.
        ok = ok && node(usb + QStringLiteral("/1-2/1-2:1.0"), QStringLiteral("video4"), 0);
        ok = ok && attribute(usb + QStringLiteral("/1-3"), QStringLiteral("removable"), QStringLiteral("removable"));
        ok = ok && node(usb + QStringLiteral("/1-3/1-3:1.0"), QStringLiteral("video5"), 0);
        ok = ok && attribute(usb + QStringLiteral("/1-7"), QStringLiteral("removable"), QStringLiteral("unknown"));
        ok = ok && node(usb + QStringLiteral("/1-7/1-7:1.0"), QStringLiteral("video6"), 0);
        // Only the directories are created for port 1-8. Giving it a "removable" file would defeat
        // the "port says nothing" row.
        ok = ok && node(usb + QStringLiteral("/1-8/1-8:1.0"), QStringLiteral("video7"), 0);
        // No directory above this node within the tree has a "removable" file, so a search for one
        // has to end without an answer.
        ok = ok && node(QStringLiteral("devices/virtual"), QStringLiteral("video8"), 0);
        return ok;
    }

    GStreamerDeviceInfo::SystemPaths paths() const
    {
        GStreamerDeviceInfo::SystemPaths result;
        result.sysClassVideo4Linux = m_root.filePath(QStringLiteral("class/video4linux"));
        // The callable captures its own copy of the table, so it does not depend on this object's
        // lifetime, but facts set after paths() was called do not show up in it. A path that was
        // never set yields default-constructed facts.
        result.nodeFacts = [udev = m_udev](const QString &path) { return udev.value(path); };
        return result;
    }

    /// What udev says of a device node.
    void setUdevFacts(const QString &path, const GStreamerDeviceInfo::NodeFacts &facts) { m_udev.insert(path, facts); }

    /// The node's own directory, as a provider's "sysfs.path" names it.
    QString sysfsPath(const QString &name) const { return m_nodes.value(name); }

private:
    // Keyed by the full device path, such as "/dev/video0", whereas m_nodes is keyed by the bare
    // name, "video0".
    QHash<QString, GStreamerDeviceInfo::NodeFacts> m_udev;

    // Writes one sysfs file and creates the directories leading to it. Calling it again for an
    // existing directory is fine, since mkpath succeeds there too.
    bool attribute(const QString &directory, const QString &name, const QString &value)
    {
        const QString path = m_root.filePath(directory);
        if (!QDir().mkpath(path))
            return false;
        QFile file(path + QLatin1Char('/') + name);
        // The value ends in a newline, as sysfs files do, so a reader has to trim it before
        // comparing. Writing returns -1 on an error, which the comparison also turns into a
        // failure.
        return file.open(QIODevice::WriteOnly) && file.write(value.toUtf8() + '\n') > 0;
    }

    bool node(const QString &parent, const QString &name, int index)
    {
        const QString directory = parent + QStringLiteral("/video4linux/") + name;
        // Writing the index also creates the node's directory, so this must come before the link
        // that points to it.
        if (!attribute(directory, QStringLiteral("index"), QString::number(index)))
            return false;
        const QString classDirectory = m_root.filePath(QStringLiteral("class/video4linux"));
        // Records the real directory, not the link under class/video4linux, because that is what
        // sysfsPath() hands out.
        m_nodes.insert(name, m_root.filePath(directory));
        // Linking fails if the name is already taken, so each node name can be used once per tree.
        return QDir().mkpath(classDirectory) &&
               QFile::link(m_root.filePath(directory), classDirectory + QLatin1Char('/') + name);
    }

    // Owns the directory on disk and deletes it with everything inside when the test object goes
    // away.
    QTemporaryDir m_root;
    // Looking up a name that was never created gives an empty string, so v4l2() for such a node
    // would carry an empty "sysfs.path".
    QMap<QString, QString> m_nodes;
};

// Two alternatives separated by a semicolon, one compressed and one raw, as a single device may
// offer both.
constexpr const char *webcamCaps = "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1; "
                                   "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, "
                                   "framerate=(fraction)30/1";

const QString internalSerial = QStringLiteral("Chicony_Electronics_Co._Ltd._Integrated_Camera_0001");
const QString externalSerial = QStringLiteral("046d_HD_Pro_Webcam_C920_A1B2C3D4");
// The port number matches the tree in FakeSysfs: "0:5:1.0" goes with 1-5/1-5:1.0 and "0:2:1.0"
// with 1-2/1-2:1.0. Rows that use port 1-3 spell it "0:3:1.0".
const QString internalBusPath = QStringLiteral("pci-0000:00:14.0-usb-0:5:1.0");
const QString externalBusPath = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0");
/// PipeWire's own camera nodes name only the device node; udev knows the rest.
const QString nodeOnly;
const QString libcameraPath = QStringLiteral("\\_SB_.PCI0.XHC_.RHUB.HS05-5:1.0-04f2:b6ea");

} // namespace

// Table-driven tests: QtTest calls a slot's _data companion, then the slot once per row. The
// tables run after initTestCase, so they can already ask m_sysfs for node directories. A slot and
// its companion are matched by name and must be renamed together.
class tst_GStreamerDeviceInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void uniqueIDNamesTheCamera_data();
    void uniqueIDNamesTheCamera();
    void uniqueIDIsStableAcrossViews_data();
    void uniqueIDIsStableAcrossViews();
    void isBuiltIn_data();
    void isBuiltIn();
    void cameraDevice_data();
    void cameraDevice();
    void isPipeWire_data();
    void isPipeWire();

private:
    /// Properties the V4L2 provider gives a node it found through udev.
    Properties v4l2(const QString &node, const QString &serial, const QString &busPath) const;
    /// Properties the PipeWire provider gives the same node.
    Properties pipeWire(const QString &node, const QString &serial, const QString &busPath) const;

    // Filled in initTestCase and afterwards used through const methods only, so rows cannot
    // influence each other.
    FakeSysfs m_sysfs;
};

void tst_GStreamerDeviceInfo::initTestCase()
{
    // Has to come before any structure, caps or device is made.
    gst_init(nullptr, nullptr);
    // A failure here keeps the test functions from running, so none of them meets a half-built
    // tree.
    QVERIFY(m_sysfs.create());
    m_sysfs.setUdevFacts(QStringLiteral("/dev/video0"), {internalSerial, internalBusPath});
    // video2 gets a bus path but no serial, so a PipeWire node that names only /dev/video2 must
    // end up with the bus path ID, while /dev/video0 ends up with the serial one.
    m_sysfs.setUdevFacts(QStringLiteral("/dev/video2"), {QString(), externalBusPath});
}

Properties tst_GStreamerDeviceInfo::v4l2(const QString &node, const QString &serial, const QString &busPath) const
{
    Properties properties{{QStringLiteral("device.api"), QStringLiteral("v4l2")},
                          {QStringLiteral("device.path"), QStringLiteral("/dev/") + node},
                          {QStringLiteral("sysfs.path"), m_sysfs.sysfsPath(node)},
                          {QStringLiteral("device.subsystem"), QStringLiteral("video4linux")}};
    // An empty argument leaves the key out altogether, so a row can stand for a provider that does
    // not report the property rather than one that reports it empty.
    if (!serial.isEmpty())
        properties.insert(QStringLiteral("device.serial"), serial);
    if (!busPath.isEmpty())
        properties.insert(QStringLiteral("device.bus_path"), busPath);
    return properties;
}

Properties tst_GStreamerDeviceInfo::pipeWire(const QString &node, const QString &serial, const QString &busPath) const
{
    // There is no "sysfs.path" or "device.path" here, so the node has to be found through the
    // device path in the other keys. "device.api" remains "v4l2", which is why it cannot show that
    // PipeWire reported the node.
    Properties properties{{QStringLiteral("device.api"), QStringLiteral("v4l2")},
                          {QStringLiteral("api.v4l2.path"), QStringLiteral("/dev/") + node},
                          {QStringLiteral("object.path"), QStringLiteral("v4l2:/dev/") + node},
                          {QStringLiteral("media.class"), QStringLiteral("Video/Source")}};
    if (!serial.isEmpty())
        properties.insert(QStringLiteral("device.serial"), serial);
    // Spelled with a hyphen here and with an underscore in v4l2(). Both spellings must lead to the
    // same ID.
    if (!busPath.isEmpty())
        properties.insert(QStringLiteral("device.bus-path"), busPath);
    return properties;
}

void tst_GStreamerDeviceInfo::uniqueIDNamesTheCamera_data()
{
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<QString>("expected");

    // An ID is the serial, or failing that the bus path, followed by "-video-index" and the number
    // in the node's sysfs index file. For video0 that file holds 0, hence the suffix
    // "-video-index0".
    const QString internalPicture = internalSerial + QStringLiteral("-video-index0");
    QTest::newRow("serial, picture node")
        << v4l2(QStringLiteral("video0"), internalSerial, internalBusPath) << internalPicture;
    QTest::newRow("serial, metadata node") << v4l2(QStringLiteral("video1"), internalSerial, internalBusPath)
                                           << internalSerial + QStringLiteral("-video-index1");
    // Without a device path, the index can only come from the directory that "sysfs.path" names,
    // where the file holds 1.
    QTest::newRow("serial, index from the sysfs path alone")
        << Properties{{QStringLiteral("device.serial"), internalSerial},
                      {QStringLiteral("sysfs.path"), m_sysfs.sysfsPath(QStringLiteral("video1"))}}
        << internalSerial + QStringLiteral("-video-index1");
    // Here the index has to be found by way of /dev/video3 and the link in class/video4linux.
    QTest::newRow("serial, PipeWire node") << pipeWire(QStringLiteral("video3"), externalSerial, externalBusPath)
                                           << externalSerial + QStringLiteral("-video-index1");
    QTest::newRow("bus path, V4L2 spelling") << v4l2(QStringLiteral("video3"), QString(), externalBusPath)
                                             << externalBusPath + QStringLiteral("-video-index1");
    QTest::newRow("bus path, PipeWire spelling") << pipeWire(QStringLiteral("video2"), QString(), externalBusPath)
                                                 << externalBusPath + QStringLiteral("-video-index0");
    QTest::newRow("libcamera") << Properties{{QStringLiteral("device.api"), QStringLiteral("libcamera")},
                                             {QStringLiteral("api.libcamera.path"), libcameraPath},
                                             {QStringLiteral("object.path"),
                                              QStringLiteral("libcamera:") + libcameraPath}}
                               << QStringLiteral("libcamera:") + libcameraPath;
    // video8 does have an index in sysfs, but with neither serial nor bus path there is nothing to
    // attach it to, so the device path itself is the ID.
    QTest::newRow("only a device path") << Properties{{QStringLiteral("device.path"), QStringLiteral("/dev/video8")}}
                                        << QStringLiteral("/dev/video8");
}

void tst_GStreamerDeviceInfo::uniqueIDNamesTheCamera()
{
    QFETCH(Properties, properties);
    QFETCH(QString, expected);

    // The temporary structure lives until the comparison's full expression ends, so the raw
    // pointer stays valid during the call.
    QCOMPARE(GStreamerDeviceInfo::uniqueID(structure(properties).get(), m_sysfs.paths()), expected);
}

void tst_GStreamerDeviceInfo::uniqueIDIsStableAcrossViews_data()
{
    QTest::addColumn<Properties>("first");
    QTest::addColumn<Properties>("second");
    QTest::addColumn<bool>("sameCamera");

    const QString video0 = QStringLiteral("video0");
    const QString video2 = QStringLiteral("video2");
    QTest::newRow("V4L2 and PipeWire, with serial")
        << v4l2(video0, internalSerial, internalBusPath) << pipeWire(video0, internalSerial, internalBusPath) << true;
    QTest::newRow("V4L2 and PipeWire, bus path only")
        << v4l2(video2, QString(), externalBusPath) << pipeWire(video2, QString(), externalBusPath) << true;
    // The second view carries no serial or bus path, so it can match only if both are looked up
    // through nodeFacts for /dev/video0.
    QTest::newRow("V4L2 and a PipeWire node naming its device node only, with serial")
        << v4l2(video0, internalSerial, internalBusPath) << pipeWire(video0, nodeOnly, nodeOnly) << true;
    QTest::newRow("V4L2 and a PipeWire node naming its device node only, bus path only")
        << v4l2(video2, QString(), externalBusPath) << pipeWire(video2, nodeOnly, nodeOnly) << true;
    // Both nodes have index 0, so the udev facts alone keep these two IDs apart.
    QTest::newRow("PipeWire nodes of two cameras udev knows")
        << pipeWire(video0, nodeOnly, nodeOnly) << pipeWire(video2, nodeOnly, nodeOnly) << false;
    QTest::newRow("renumbered video2 to video4 after plugging in again")
        << v4l2(video2, externalSerial, externalBusPath)
        << v4l2(QStringLiteral("video4"), externalSerial, externalBusPath) << true;
    QTest::newRow("renumbered, seen through PipeWire")
        << pipeWire(video2, externalSerial, externalBusPath)
        << pipeWire(QStringLiteral("video4"), externalSerial, externalBusPath) << true;
    // The bus path changes from port 2 to port 3 while serial and index stay the same, so this
    // holds only as long as the serial takes precedence.
    QTest::newRow("moved to another port")
        << v4l2(video2, externalSerial, externalBusPath)
        << v4l2(QStringLiteral("video5"), externalSerial, QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0")) << true;
    QTest::newRow("picture and metadata node of one camera")
        << v4l2(video0, internalSerial, internalBusPath)
        << v4l2(QStringLiteral("video1"), internalSerial, internalBusPath) << false;
    // The counterpart of the row about moving: without a serial, the port is the only thing that
    // separates two identical cameras.
    QTest::newRow("two cameras of one model without serial")
        << v4l2(video2, QString(), externalBusPath)
        << v4l2(QStringLiteral("video5"), QString(), QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0")) << false;
    QTest::newRow("two libcamera cameras")
        << Properties{{QStringLiteral("api.libcamera.path"), libcameraPath}}
        << Properties{{QStringLiteral("api.libcamera.path"), QStringLiteral("/base/soc/i2c0mux/i2c@1/imx219@10")}}
        << false;
}

void tst_GStreamerDeviceInfo::uniqueIDIsStableAcrossViews()
{
    QFETCH(Properties, first);
    QFETCH(Properties, second);
    QFETCH(bool, sameCamera);

    const QString firstID = GStreamerDeviceInfo::uniqueID(structure(first).get(), m_sysfs.paths());
    const QString secondID = GStreamerDeviceInfo::uniqueID(structure(second).get(), m_sysfs.paths());
    // Two empty IDs would compare equal and let the sameCamera rows pass without testing anything.
    QVERIFY(!firstID.isEmpty());
    QVERIFY(!secondID.isEmpty());
    if (sameCamera)
        QCOMPARE(secondID, firstID);
    else
        QVERIFY2(secondID != firstID, qPrintable(firstID));
}

void tst_GStreamerDeviceInfo::isBuiltIn_data()
{
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<bool>("builtIn");

    QTest::newRow("fixed port, V4L2") << v4l2(QStringLiteral("video0"), internalSerial, internalBusPath) << true;
    QTest::newRow("fixed port, metadata node")
        << v4l2(QStringLiteral("video1"), internalSerial, internalBusPath) << true;
    QTest::newRow("fixed port, PipeWire")
        << pipeWire(QStringLiteral("video0"), internalSerial, internalBusPath) << true;
    // The port is reached from the device path alone, through the class/video4linux link.
    QTest::newRow("fixed port, device path only")
        << Properties{{QStringLiteral("device.path"), QStringLiteral("/dev/video0")}} << true;
    QTest::newRow("removable port") << v4l2(QStringLiteral("video2"), externalSerial, externalBusPath) << false;
    QTest::newRow("removable port, PipeWire") << pipeWire(QStringLiteral("video5"), externalSerial, QString()) << false;
    QTest::newRow("port says unknown") << v4l2(QStringLiteral("video6"), QString(), QString()) << false;
    // The search goes past 1-8 up to usb1, whose "unknown" must not count as built in.
    QTest::newRow("port says nothing, hub says unknown")
        << v4l2(QStringLiteral("video7"), QString(), QString()) << false;
    QTest::newRow("no removable attribute up to the top")
        << v4l2(QStringLiteral("video8"), QString(), QString()) << false;
    // The tree has no video9, so the lookup finds nothing and the answer has to be false rather
    // than an error.
    QTest::newRow("node missing from sysfs")
        << Properties{{QStringLiteral("device.path"), QStringLiteral("/dev/video9")}} << false;
    // The serial is the built-in camera's own, yet without a node there is no port to ask.
    QTest::newRow("no node at all") << Properties{{QStringLiteral("device.serial"), internalSerial}} << false;
    // These rows name no device node, so the reported location decides: front and back count as
    // built in, external does not.
    QTest::newRow("libcamera, front") << Properties{{QStringLiteral("api.libcamera.path"), libcameraPath},
                                                    {QStringLiteral("api.libcamera.location"), QStringLiteral("front")}}
                                      << true;
    QTest::newRow("libcamera, back") << Properties{{QStringLiteral("api.libcamera.path"), libcameraPath},
                                                   {QStringLiteral("api.libcamera.location"), QStringLiteral("back")}}
                                     << true;
    QTest::newRow("libcamera, external") << Properties{{QStringLiteral("api.libcamera.path"), libcameraPath},
                                                       {QStringLiteral("api.libcamera.location"),
                                                        QStringLiteral("external")}}
                                         << false;
}

void tst_GStreamerDeviceInfo::isBuiltIn()
{
    QFETCH(Properties, properties);
    QFETCH(bool, builtIn);

    QCOMPARE(GStreamerDeviceInfo::isBuiltIn(structure(properties).get(), m_sysfs.paths()), builtIn);
}

void tst_GStreamerDeviceInfo::cameraDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caps");
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<std::optional<CameraDevice>>("expected");

    const Properties internal = v4l2(QStringLiteral("video0"), internalSerial, internalBusPath);
    // The node sits on the fixed port and has a serial, so the grey-only caps are the reason no
    // camera is expected.
    QTest::newRow("infrared camera, grey only")
        << QStringLiteral("Integrated Camera: Integrated I")
        << QStringLiteral("video/x-raw, format=(string)GRAY8, width=(int)640, height=(int)360, framerate=30/1")
        << v4l2(QStringLiteral("video1"), internalSerial, internalBusPath) << std::optional<CameraDevice>();
    QTest::newRow("H.264 only")
        << QStringLiteral("Encoder Camera")
        << QStringLiteral("video/x-h264, stream-format=(string)byte-stream, width=(int)1920, height=(int)1080, "
                          "framerate=30/1")
        << v4l2(QStringLiteral("video2"), externalSerial, externalBusPath) << std::optional<CameraDevice>();
    QTest::newRow("no caps") << QStringLiteral("Integrated Camera") << QString() << internal
                             << std::optional<CameraDevice>();
    // Of the two flags at the end, the first is isContinuityCamera and the second isBuiltIn. The
    // second is true here because video0 hangs on the fixed port, and false for the external
    // cameras below.
    QTest::newRow("built-in camera") << QStringLiteral("Integrated Camera: Integrated C")
                                     << QString::fromLatin1(webcamCaps) << internal
                                     << std::optional<CameraDevice>(CameraDevice{
                                            internalSerial + QStringLiteral("-video-index0"),
                                            QStringLiteral("Integrated Camera: Integrated C"), false, true});
    QTest::newRow("external camera through PipeWire")
        << QStringLiteral("HD Pro Webcam C920") << QString::fromLatin1(webcamCaps)
        << pipeWire(QStringLiteral("video2"), externalSerial, externalBusPath)
        << std::optional<CameraDevice>(CameraDevice{externalSerial + QStringLiteral("-video-index0"),
                                                    QStringLiteral("HD Pro Webcam C920"), false, false});
    // The braces hold a list of formats within one caps entry. One colour format in it is enough,
    // even with GRAY8 listed first.
    QTest::newRow("grey beside colour is a camera")
        << QStringLiteral("RGB-IR Camera")
        << QStringLiteral("video/x-raw, format=(string){ GRAY8, YUY2 }, width=(int)640, height=(int)480, "
                          "framerate=30/1")
        << v4l2(QStringLiteral("video2"), externalSerial, externalBusPath)
        << std::optional<CameraDevice>(CameraDevice{externalSerial + QStringLiteral("-video-index0"),
                                                    QStringLiteral("RGB-IR Camera"), false, false});
}

void tst_GStreamerDeviceInfo::cameraDevice()
{
    QFETCH(QString, name);
    QFETCH(QString, caps);
    QFETCH(Properties, properties);
    QFETCH(std::optional<CameraDevice>, expected);

    const GstObjectPtr<GstDevice> device = makeDevice(quorvel_test_device_get_type(), name, caps, properties);
    QVERIFY(device);
    const std::optional<CameraDevice> camera = GStreamerDeviceInfo::cameraDevice(device.get(), m_sysfs.paths());
    // QCOMPARE leaves the function on a mismatch, so once this has passed, a value in expected
    // means there is one in camera too, and both can be dereferenced.
    QCOMPARE(camera.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*camera, *expected);
}

void tst_GStreamerDeviceInfo::isPipeWire_data()
{
    QTest::addColumn<bool>("pipeWireType");
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<bool>("expected");

    QTest::newRow("V4L2 provider") << false << v4l2(QStringLiteral("video0"), internalSerial, internalBusPath) << false;
    // The device still gets a properties structure, just one without any fields.
    QTest::newRow("no properties") << false << Properties{} << false;
    // The plain device type is used here, so the property must be enough on its own.
    QTest::newRow("device.api pipewire") << false
                                         << Properties{{QStringLiteral("device.api"), QStringLiteral("pipewire")}}
                                         << true;
    // PipeWire passes on its node's own device.api ("v4l2", "libcamera"); its device type tells.
    QTest::newRow("PipeWire device of a V4L2 node")
        << true << pipeWire(QStringLiteral("video0"), internalSerial, internalBusPath) << true;
}

void tst_GStreamerDeviceInfo::isPipeWire()
{
    QFETCH(bool, pipeWireType);
    QFETCH(Properties, properties);
    QFETCH(bool, expected);

    // Asking for a type registers it on first use. Name and caps are the same for every row, which
    // leaves the type and the properties to decide the result.
    const GType type = pipeWireType ? quorvel_test_pipe_wire_device_get_type() : quorvel_test_device_get_type();
    const GstObjectPtr<GstDevice> device =
        makeDevice(type, QStringLiteral("Camera"), QString::fromLatin1(webcamCaps), properties);
    QVERIFY(device);
    QCOMPARE(GStreamerDeviceInfo::isPipeWire(device.get()), expected);
}

// The guiless variant runs without a display. The moc output is included after the class because
// Q_OBJECT is used in a source file, and the generated code needs the full class definition.
QTEST_GUILESS_MAIN(tst_GStreamerDeviceInfo)
#include "tst_GStreamerDeviceInfo.moc"
