// SPDX-License-Identifier: MIT
#include "Desktop/GnomeCustomShortcut.h"

#include "Desktop/ShortcutTrigger.h"
#include "Utilities/GSettingsSchemaLookup.h"
#include "Utilities/WorkerThreadTaskQueue.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Result = CustomShortcutInstalling::Result;

constexpr const char *listSchemaId = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char *listKey = "custom-keybindings";
constexpr const char *bindingSchemaId = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char *nameKey = "name";
constexpr const char *commandKey = "command";
constexpr const char *bindingKey = "binding";
/// Where GNOME Settings puts the shortcuts it adds, each as "custom<N>/" below it.
const QString bindingPathPrefix = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

using SchemaPtr = GLibHandle::SettingsSchemaPtr;
using SettingsPtr = GLibHandle::ObjectPtr<GSettings>;
using GLibHandle::StringPtr;
using GLibHandle::StrvPtr;
using GLibHandle::VariantPtr;

SchemaPtr lookUpListSchema()
{
    return GSettingsSchemaLookup::find(listSchemaId, {listKey});
}

SchemaPtr lookUpBindingSchema()
{
    return GSettingsSchemaLookup::find(bindingSchemaId, {nameKey, commandKey, bindingKey});
}

bool desktopIsGnome()
{
    // "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME": a colon-separated list, most specific first.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

/// GSettings refuses (with a critical warning) paths that do not start and end with a slash or
/// that hold an empty element; the list is the user's and may hold anything.
bool isUsablePath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && path.endsWith(QLatin1Char('/')) &&
           !path.contains(QLatin1StringView("//"));
}

/// Keeps GSettings' change notices for the objects made on this worker thread off the GUI thread's
/// main context: they go to a context of the task's own, dropped with it.
class TaskMainContext final
{
public:
    TaskMainContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~TaskMainContext()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    TaskMainContext(const TaskMainContext &) = delete;
    TaskMainContext &operator=(const TaskMainContext &) = delete;

private:
    GMainContext *m_context;
};

QString stringValue(GSettings *settings, const char *key)
{
    const StringPtr value(g_settings_get_string(settings, key));
    return QString::fromUtf8(value.get());
}

/// Whether command line runs program (compared by file name, so that a binding made before the
/// program moved, or one the user wrote by hand, still counts) with exactly arguments.
bool runsProgram(const QString &commandLine, const QString &program, const QStringList &arguments)
{
    const QByteArray utf8 = commandLine.toUtf8();
    gchar **words = nullptr;
    if (!g_shell_parse_argv(utf8.constData(), nullptr, &words, nullptr))
        return false;
    const StrvPtr owned(words);
    QStringList parsed;
    for (gchar **word = words; *word; ++word)
        parsed.append(QString::fromUtf8(*word));
    return !parsed.isEmpty() && QFileInfo(parsed.first()).fileName() == QFileInfo(program).fileName() &&
           parsed.mid(1) == arguments;
}

bool hasUserValues(GSettings *settings)
{
    for (const char *key : {nameKey, commandKey, bindingKey}) {
        if (const VariantPtr value{g_settings_get_user_value(settings, key)})
            return true;
    }
    return false;
}

/// The first "custom<N>/" path that the list does not name and that holds nothing (a path left
/// behind by a shortcut removed from the list may still hold the user's values), or none.
std::optional<QString> freePath(const QStringList &listed, GSettingsSchema *bindingSchema)
{
    // More than any list a person keeps; the bound only guards against a backend that fails every read.
    constexpr int candidates = 1000;
    for (int index = 0; index < candidates; ++index) {
        const QString path = bindingPathPrefix + QStringLiteral("custom%1/").arg(index);
        if (listed.contains(path))
            continue;
        const SettingsPtr settings(g_settings_new_full(bindingSchema, nullptr, path.toUtf8().constData()));
        if (settings && !hasUserValues(settings.get()))
            return path;
    }
    return std::nullopt;
}

bool writeBinding(GSettings *settings, const CustomShortcutInstalling::Binding &binding)
{
    for (const char *key : {nameKey, commandKey, bindingKey}) {
        if (!g_settings_is_writable(settings, key))
            return false;
    }
    // One change for all three keys: GNOME never sees a command without its binding.
    g_settings_delay(settings);
    const QByteArray name = binding.name.toUtf8();
    const QByteArray command = GnomeCustomShortcut::commandLine(binding.program, binding.arguments).toUtf8();
    const QByteArray accelerator = ShortcutTrigger::gnomeAccelerator(binding.shortcut).toUtf8();
    const bool written = g_settings_set_string(settings, nameKey, name.constData()) &&
                         g_settings_set_string(settings, commandKey, command.constData()) &&
                         g_settings_set_string(settings, bindingKey, accelerator.constData());
    if (!written) {
        g_settings_revert(settings);
        return false;
    }
    g_settings_apply(settings);
    return true;
}

/// The whole installation, on the worker thread.
Result installBinding(const CustomShortcutInstalling::Binding &binding)
{
    const TaskMainContext context;
    const SchemaPtr listSchema = lookUpListSchema();
    const SchemaPtr bindingSchema = lookUpBindingSchema();
    if (!listSchema || !bindingSchema)
        return Result::failed;
    const SettingsPtr list(g_settings_new_full(listSchema.get(), nullptr, nullptr));
    if (!list || !g_settings_is_writable(list.get(), listKey))
        return Result::failed;

    QStringList paths;
    {
        const StrvPtr listed(g_settings_get_strv(list.get(), listKey));
        for (gchar **path = listed.get(); *path; ++path)
            paths.append(QString::fromUtf8(*path));
    }

    std::optional<QString> ours;
    for (const QString &path : std::as_const(paths)) {
        if (!isUsablePath(path))
            continue;
        const SettingsPtr existing(g_settings_new_full(bindingSchema.get(), nullptr, path.toUtf8().constData()));
        if (existing && runsProgram(stringValue(existing.get(), commandKey), binding.program, binding.arguments)) {
            ours = path;
            break;
        }
    }
    const bool adding = !ours;
    const std::optional<QString> chosen = adding ? freePath(paths, bindingSchema.get()) : ours;
    if (!chosen)
        return Result::failed;
    const QString &path = *chosen;

    const SettingsPtr target(g_settings_new_full(bindingSchema.get(), nullptr, path.toUtf8().constData()));
    if (!target || !writeBinding(target.get(), binding))
        return Result::failed;
    if (adding) {
        // Listed only once it is complete, as GNOME Settings does it.
        paths.append(path);
        QList<QByteArray> utf8;
        std::vector<const gchar *> strings;
        for (const QString &listed : std::as_const(paths))
            utf8.append(listed.toUtf8());
        for (const QByteArray &listed : std::as_const(utf8))
            strings.push_back(listed.constData());
        strings.push_back(nullptr);
        if (!g_settings_set_strv(list.get(), listKey, strings.data())) {
            g_settings_reset(target.get(), nameKey);
            g_settings_reset(target.get(), commandKey);
            g_settings_reset(target.get(), bindingKey);
            g_settings_sync();
            return Result::failed;
        }
    }
    // Written through before the page says so: dconf sends its writes on a later turn otherwise.
    g_settings_sync();
    return adding ? Result::added : Result::updated;
}

} // namespace

GnomeCustomShortcut::GnomeCustomShortcut(QObject *parent) : QObject(parent)
{
    m_available = desktopIsGnome() && lookUpListSchema() && lookUpBindingSchema();
}

GnomeCustomShortcut::~GnomeCustomShortcut()
{
    // Joined while this object is still whole: a task ending now posts its answer to it.
    m_queue.reset();
}

QString GnomeCustomShortcut::settingsName() const
{
    return QStringLiteral("GNOME Settings");
}

void GnomeCustomShortcut::install(const Binding &binding, std::function<void(Result)> done)
{
    if (!m_available) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(Result::failed); }, Qt::QueuedConnection);
        return;
    }
    if (!m_queue)
        m_queue = std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("gnome.shortcut"));
    // The destructor joins the worker before this object goes, so the task may name it; queued to
    // it, the answer is dropped by Qt if the object is gone by the time it would be delivered.
    m_queue->submit([this, binding, done = std::move(done)]() mutable {
        const Result result = installBinding(binding);
        QMetaObject::invokeMethod(
            this, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    });
}

QString GnomeCustomShortcut::commandLine(const QString &program, const QStringList &arguments)
{
    const auto word = [](const QString &text) -> QString {
        const bool plain = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar character) {
            return (character.unicode() < 0x80 && character.isLetterOrNumber()) ||
                   QStringView(u"_-./+,:@%=").contains(character);
        });
        if (plain)
            return text;
        // Inside single quotes nothing is special but the quote itself, which closes, is escaped
        // and opens again.
        QString quoted = text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    };
    QStringList words{word(program)};
    for (const QString &argument : arguments)
        words.append(word(argument));
    return words.join(QLatin1Char(' '));
}
