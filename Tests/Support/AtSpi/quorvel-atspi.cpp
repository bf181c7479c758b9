// SPDX-License-Identifier: MIT
// A small screen-reader client for the end-to-end tests: it reads and drives an application through
// the accessibility bus (AT-SPI), as Orca does, so that a test meets the controls the way a person
// who cannot see the screen meets them. See usage() for the commands.
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Parses the options and a command in main, then has run find one application among the children
// of the accessibility desktop and walk the object trees under its windows. Objects that match a
// role, a name or a state are printed through describe, or handed to doAction, setValue or value.
// Object handles travel as Ref, which keeps GObject reference counts balanced while lists are
// copied and lambdas return. The bus must be initialised before run is called, and the
// application's cache is switched off before its tree is searched. The process status is 0 for
// success, 1 for a negative or failed answer and 2 for wrong usage.
void usage()
{
    std::fputs("usage: quorvel-atspi [--pid PID | --app NAME] [--window REGEX] [--timeout SECONDS] COMMAND...\n"
               "  tree                       the application's objects, one a line, indented by depth\n"
               "  windows                    the application's windows: role and name\n"
               "  find ROLE NAME             the showing objects with that role and name (status 1: none)\n"
               "  wait-for ROLE NAME         waits up to the timeout until such an object shows\n"
               "  action ROLE NAME ACTION    does the named action (Press, Toggle, SetFocus...) on the first\n"
               "  value ROLE NAME [NEW]      prints the value (the Value interface's text or number, a combo\n"
               "                             box's current item, a text's contents); with NEW, sets it\n"
               "  focus                      the showing, focused objects (status 1: none)\n"
               "  unnamed-focusable          the showing, focusable objects without a name (status 1: any)\n"
               "                             (both add where each lies on the screen: at WxH+X+Y)\n"
               "ROLE is an AT-SPI role name such as \"check box\" (or check-box); NAME is the exact accessible\n"
               "name, or * for any. --window REGEX (ECMAScript, unanchored) limits the search to the windows\n"
               "whose name matches. The application is the one of process PID, or else the one named NAME\n"
               "(default: quorvel); commands other than wait-for wait up to the timeout (default 10 s) for it.\n"
               "Objects print as: ROLE \"NAME\" [description=\"...\"] [value=\"...\"] states=a,b,c\n",
               stderr);
}

// A pid of 0 means that the application is chosen by appName; an unset window means no filter. The
// timeout is in seconds and may be fractional.
struct Options {
    int pid = 0;
    std::string appName = "quorvel";
    std::optional<std::regex> window;
    double timeout = 10;
};

// GLib strings and objects, freed when they go out of scope.
std::string takeString(gchar *text)
{
    // The copy is made before the free, and a null string becomes an empty one, so callers can't
    // tell a failed query from an empty answer.
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// Owns one GObject reference. The pointer constructor adopts the reference it is given and adds
// none, so a borrowed pointer must go through g_object_ref first, as value() and find() do;
// otherwise the destructor would drop a reference that belongs to someone else.
struct Ref {
    AtspiAccessible *object = nullptr;
    explicit Ref(AtspiAccessible *taken = nullptr) : object(taken) {}
    Ref(const Ref &other)
        : object(other.object != nullptr ? static_cast<AtspiAccessible *>(g_object_ref(other.object)) : nullptr)
    {}
    Ref &operator=(const Ref &other)
    {
        // The copy takes its reference before the swap, and its destructor then releases the
        // object held until now. With this order, assigning a Ref to itself can't free the object
        // halfway.
        Ref copy(other);
        std::swap(object, copy.object);
        return *this;
    }
    ~Ref()
    {
        if (object != nullptr)
            g_object_unref(object);
    }
    explicit operator bool() const { return object != nullptr; }
};

// Lets a role be typed without shell quoting: "check-box" and "check_box" both become "check box".
// The wildcard "*" passes through unchanged.
std::string normalizedRole(std::string role)
{
    for (char &c : role) {
        if (c == '-' || c == '_')
            c = ' ';
    }
    return role;
}

std::string roleName(AtspiAccessible *object)
{
    return takeString(atspi_accessible_get_role_name(object, nullptr));
}

std::string name(AtspiAccessible *object)
{
    return takeString(atspi_accessible_get_name(object, nullptr));
}

// Asks for the state set anew on each call and releases it. An object that yields no state set
// counts as lacking the state, so find() skips it.
bool hasState(AtspiAccessible *object, AtspiStateType state)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(object);
    if (states == nullptr)
        return false;
    const bool result = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return result;
}

std::string states(AtspiAccessible *object)
{
    // The table's order is the order of the output, whatever order the application reports: an
    // object that is checked and focusable prints "focusable,checked". States missing from the
    // table are left out of the line.
    static const std::vector<std::pair<AtspiStateType, const char *>> shown = {
        {ATSPI_STATE_FOCUSABLE, "focusable"}, {ATSPI_STATE_FOCUSED, "focused"},     {ATSPI_STATE_VISIBLE, "visible"},
        {ATSPI_STATE_SHOWING, "showing"},     {ATSPI_STATE_CHECKABLE, "checkable"}, {ATSPI_STATE_CHECKED, "checked"},
        {ATSPI_STATE_PRESSED, "pressed"},     {ATSPI_STATE_ENABLED, "enabled"},     {ATSPI_STATE_ACTIVE, "active"},
        {ATSPI_STATE_MODAL, "modal"},         {ATSPI_STATE_EDITABLE, "editable"},   {ATSPI_STATE_SELECTED, "selected"},
    };
    std::string result;
    AtspiStateSet *set = atspi_accessible_get_state_set(object);
    if (set == nullptr)
        return result;
    for (const auto &[state, label] : shown) {
        if (atspi_state_set_contains(set, state))
            result += (result.empty() ? "" : ",") + std::string(label);
    }
    g_object_unref(set);
    return result;
}

std::vector<Ref> children(AtspiAccessible *object)
{
    std::vector<Ref> result;
    // A count of zero or below, as after a failed call, skips the loop and gives an empty list.
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        // A child can vanish between the count and this call. Null entries are dropped, so a
        // position in the result needn't equal the child's index on the bus.
        if (child)
            result.push_back(child);
    }
    return result;
}

// The value a screen reader announces: the Value interface's text (or its number), a combo box's
// current item, or a text's contents; nothing for an object that has none of them.
std::optional<std::string> value(AtspiAccessible *object)
{
    // The order of the three attempts decides the answer: an object with the Value interface
    // returns here, even if it is also a combo box or holds text.
    if (AtspiValue *valueInterface = atspi_accessible_get_value_iface(object)) {
        std::string text = takeString(atspi_value_get_text(valueInterface, nullptr));
        // Without a text the number stands in, in %g form: 50.0 gives "50" and 0.5 gives "0.5".
        // Six significant digits are kept, so 1234567 prints as "1.23457e+06".
        if (text.empty()) {
            char number[64];
            std::snprintf(number, sizeof number, "%g", atspi_value_get_current_value(valueInterface, nullptr));
            text = number;
        }
        g_object_unref(valueInterface);
        return text;
    }
    if (atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_COMBO_BOX) {
        // The current item: the one the combo box, or the list that holds its items, has selected.
        std::vector<Ref> holders = children(object);
        // The combo box goes ahead of its children, so its own selection wins over that of a list
        // inside it. The extra reference is needed because Ref adopts the pointer, while object
        // belongs to the caller.
        holders.insert(holders.begin(), Ref(static_cast<AtspiAccessible *>(g_object_ref(object))));
        for (const Ref &holder : holders) {
            if (AtspiSelection *selection = atspi_accessible_get_selection_iface(holder.object)) {
                // Index 0 counts within the selected children, not among all the items, so this is
                // the first selected item. The interface can be released straight after, since
                // current has its own reference.
                Ref current(atspi_selection_get_selected_child(selection, 0, nullptr));
                g_object_unref(selection);
                if (current)
                    return name(current.object);
            }
            // Fallback for a holder that has no Selection interface or reports nothing selected:
            // look for a list item that carries the selected state itself. If no holder yields
            // one, control leaves the combo box branch and tries the Text interface.
            for (const Ref &item : children(holder.object)) {
                if (atspi_accessible_get_role(item.object, nullptr) == ATSPI_ROLE_LIST_ITEM &&
                    hasState(item.object, ATSPI_STATE_SELECTED)) {
                    return name(item.object);
                }
            }
        }
    }
    // An empty text still returns a string, not nullopt. run() relies on the difference: an empty
    // field prints a blank line with status 0, while an object without any value gives status 1.
    if (AtspiText *text = atspi_accessible_get_text_iface(object)) {
        const gint length = atspi_text_get_character_count(text, nullptr);
        std::string contents = takeString(atspi_text_get_text(text, 0, length, nullptr));
        g_object_unref(text);
        return contents;
    }
    return std::nullopt;
}

// Keeps an object's description on one line when a name or value contains line feeds. Quotes and
// backslashes get a backslash in front, so say "hi" prints as "say \"hi\"".
std::string quoted(const std::string &text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        if (c == '\n') {
            result += "\\n";
            continue;
        }
        result += c;
    }
    return result + "\"";
}

// Builds the line from separate queries, so an application that changes meanwhile can show parts
// from different moments. An empty description or value is left out, while the name and states=
// are printed even when empty.
std::string describe(AtspiAccessible *object)
{
    std::string line = roleName(object) + " " + quoted(name(object));
    const std::string description = takeString(atspi_accessible_get_description(object, nullptr));
    if (!description.empty())
        line += " description=" + quoted(description);
    if (const auto current = value(object); current && !current->empty())
        line += " value=" + quoted(*current);
    return line + " states=" + states(object);
}

// Where the object lies on the screen, as WIDTHxHEIGHT+X+Y, to tell an object without a name from others.
std::string extents(AtspiAccessible *object)
{
    // An object without a Component interface or without a rectangle prints "?", which leaves the
    // rest of its line usable.
    AtspiComponent *component = atspi_accessible_get_component_iface(object);
    if (component == nullptr)
        return "?";
    AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    if (rect == nullptr)
        return "?";
    char text[96];
    // A control 80 wide and 24 high at x 10, y 20 gives "80x24+10+20". The plus signs are fixed
    // text, so x -5 gives "80x24+-5+20".
    std::snprintf(text, sizeof text, "%dx%d+%d+%d", rect->width, rect->height, rect->x, rect->y);
    g_free(rect);
    return text;
}

// Makes one attempt and returns an empty Ref when nothing matches; run() does the waiting. The
// first match in the desktop's order wins.
Ref findApplication(const Options &options)
{
    Ref desktop(atspi_get_desktop(0));
    if (!desktop)
        return Ref();
    for (const Ref &application : children(desktop.object)) {
        // A nonzero pid decides alone and appName is ignored. Without it the names are compared
        // regardless of ASCII case, unlike the object names in find().
        if (options.pid != 0) {
            if (static_cast<int>(atspi_accessible_get_process_id(application.object, nullptr)) == options.pid)
                return application;
        } else if (g_ascii_strcasecmp(name(application.object).c_str(), options.appName.c_str()) == 0) {
            return application;
        }
    }
    return Ref();
}

// The application's windows that the --window pattern picks (all without one).
std::vector<Ref> windows(const Options &options, const Ref &application)
{
    std::vector<Ref> result;
    for (const Ref &window : children(application.object)) {
        // The application's direct children count as its windows. A search, not a full match, is
        // used, so the pattern "Set" also picks "Settings".
        if (!options.window || std::regex_search(name(window.object), *options.window))
            result.push_back(window);
    }
    return result;
}

// walk: calls visit for every object below the root, depth first; visit returns false to stop.
bool walk(AtspiAccessible *object, int depth, const std::function<bool(AtspiAccessible *, int)> &visit)
{
    // The starting object is visited too, at the depth passed in, before its children are fetched.
    // The visitor gets a borrowed pointer and must add a reference to keep it.
    if (!visit(object, depth))
        return false;
    for (const Ref &child : children(object)) {
        // A false from any level is passed up through each caller, so it ends the whole walk and
        // not just this branch.
        if (!walk(child.object, depth + 1, visit))
            return false;
    }
    return true;
}

// Returns the matches in window order and, within a window, parents before children. That order
// matters to run(), which acts on the first entry.
std::vector<Ref> find(const Options &options, const Ref &application, const std::string &role,
                      const std::string &wanted)
{
    std::vector<Ref> found;
    const std::string roleWanted = normalizedRole(role);
    for (const Ref &window : windows(options, application)) {
        walk(window.object, 0, [&](AtspiAccessible *object, int) {
            // The wanted name must match exactly, case included. The state is asked for last, so
            // objects that fail on role or name cost no such query.
            if ((roleWanted == "*" || roleName(object) == roleWanted) && (wanted == "*" || name(object) == wanted) &&
                hasState(object, ATSPI_STATE_SHOWING)) {
                // The pointer is borrowed from the walk, whose Ref goes away when the walk moves
                // on; the added reference keeps the object alive in the result.
                found.emplace_back(static_cast<AtspiAccessible *>(g_object_ref(object)));
            }
            // Going on after a match or a hidden object means that nested matches are found and
            // that children of objects not showing are still examined.
            return true;
        });
    }
    return found;
}

// The application's answers change under the test's hands: never answer from a cache.
void forget(const Ref &application)
{
    // Clearing drops answers already held, and the mask stops later ones from being kept. Either
    // step alone would leave a way for stale names or states to be read.
    atspi_accessible_clear_cache(application.object);
    atspi_accessible_set_cache_mask(application.object, ATSPI_CACHE_NONE);
}

// poll: tries until attempt succeeds or the timeout has passed.
template <typename Attempt>
bool poll(double timeout, Attempt attempt)
{
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (true) {
        // The attempt comes before the check of the deadline, so a timeout of 0 still tries once.
        // With 0.25 s and quick attempts, tries fall at about 0, 0.1, 0.2 and 0.3 s, which means a
        // wait can overrun its timeout slightly.
        if (attempt())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Looks the action up by its exact name, because the bus performs actions by index. The result is
// used as the process status.
int doAction(AtspiAccessible *object, const std::string &actionName)
{
    AtspiAction *action = atspi_accessible_get_action_iface(object);
    if (action == nullptr) {
        std::fprintf(stderr, "quorvel-atspi: %s has no actions\n", describe(object).c_str());
        return 1;
    }
    const gint count = atspi_action_get_n_actions(action, nullptr);
    std::string offered;
    for (gint i = 0; i < count; ++i) {
        const std::string each = takeString(atspi_action_get_action_name(action, i, nullptr));
        if (each == actionName) {
            GError *error = nullptr;
            const bool done = atspi_action_do_action(action, i, &error);
            g_object_unref(action);
            if (!done) {
                // The application can refuse without setting an error, so the message needs its
                // own wording for a null one.
                std::fprintf(stderr, "quorvel-atspi: %s failed: %s\n", actionName.c_str(),
                             error != nullptr ? error->message : "the application refused it");
                g_clear_error(&error);
                return 1;
            }
            return 0;
        }
        // Names passed over are collected for the message below, which tells the test's author
        // what could have been asked for.
        offered += (offered.empty() ? "" : ", ") + each;
    }
    g_object_unref(action);
    std::fprintf(stderr, "quorvel-atspi: %s offers no action \"%s\" (it offers: %s)\n", describe(object).c_str(),
                 actionName.c_str(), offered.c_str());
    return 1;
}

// Tries the Value interface before editable text, the same precedence as value() has. A combo box
// with neither interface ends in the error message, although value() may be able to read it.
int setValue(AtspiAccessible *object, const std::string &newValue)
{
    if (AtspiValue *valueInterface = atspi_accessible_get_value_iface(object)) {
        const bool done =
            atspi_value_set_current_value(valueInterface, std::strtod(newValue.c_str(), nullptr), nullptr);
        g_object_unref(valueInterface);
        return done ? 0 : 1;
    }
    if (AtspiEditableText *text = atspi_accessible_get_editable_text_iface(object)) {
        // Replaces the whole contents; nothing is inserted or appended.
        const bool done = atspi_editable_text_set_text_contents(text, newValue.c_str(), nullptr);
        g_object_unref(text);
        return done ? 0 : 1;
    }
    std::fprintf(stderr, "quorvel-atspi: the value of %s cannot be set\n", describe(object).c_str());
    return 1;
}

int run(const Options &options, const std::vector<std::string> &command)
{
    const std::string &verb = command[0];
    // The verb itself isn't counted: "value slider Volume 50" has four words and three arguments,
    // within the 2 to 3 allowed. A wrong count ends the process here with status 2.
    const auto arguments = [&](size_t least, size_t most) {
        if (command.size() - 1 < least || command.size() - 1 > most) {
            usage();
            std::exit(2);
        }
    };
    // The command is checked before the bus is searched, so a mistyped verb fails at once and not
    // after the timeout.
    if (verb == "tree") {
        arguments(0, 0);
    } else if (verb == "windows" || verb == "focus" || verb == "unnamed-focusable") {
        arguments(0, 0);
    } else if (verb == "find" || verb == "wait-for") {
        arguments(2, 2);
    } else if (verb == "action") {
        arguments(3, 3);
    } else if (verb == "value") {
        arguments(2, 3);
    } else {
        usage();
        return 2;
    }

    Ref application;
    // The application may still be starting when the test calls, so its absence is retried until
    // the timeout.
    poll(options.timeout, [&] {
        application = findApplication(options);
        return static_cast<bool>(application);
    });
    if (!application) {
        if (options.pid != 0)
            std::fprintf(stderr, "quorvel-atspi: no application of process %d on the accessibility bus\n", options.pid);
        else
            std::fprintf(stderr, "quorvel-atspi: no application \"%s\" on the accessibility bus\n",
                         options.appName.c_str());
        return 1;
    }
    forget(application);

    if (verb == "tree") {
        // Starts at the application itself and takes in objects that aren't showing; the --window
        // pattern plays no part here.
        walk(application.object, 0, [](AtspiAccessible *object, int depth) {
            // The empty string padded to depth * 2 columns makes the indent: depth 3 gives six
            // spaces.
            std::printf("%*s%s\n", depth * 2, "", describe(object).c_str());
            return true;
        });
        return 0;
    }
    if (verb == "windows") {
        for (const Ref &window : windows(options, application))
            std::printf("%s\n", describe(window.object).c_str());
        return 0;
    }
    if (verb == "focus" || verb == "unnamed-focusable") {
        const bool focus = verb == "focus";
        int found = 0;
        for (const Ref &window : windows(options, application)) {
            walk(window.object, 0, [&](AtspiAccessible *object, int) {
                // Returning true skips this object but still descends into its children, which are
                // judged by their own state.
                if (!hasState(object, ATSPI_STATE_SHOWING))
                    return true;
                const bool matches = focus ? hasState(object, ATSPI_STATE_FOCUSED)
                                           : hasState(object, ATSPI_STATE_FOCUSABLE) && name(object).empty();
                if (matches) {
                    std::printf("%s at %s\n", describe(object).c_str(), extents(object).c_str());
                    ++found;
                }
                return true;
            });
        }
        // The two commands read the count in opposite ways: two hits give status 0 for focus, but
        // 1 for unnamed-focusable, where a hit is a failure.
        return focus ? (found > 0 ? 0 : 1) : (found > 0 ? 1 : 0);
    }

    std::vector<Ref> found;
    // Commands other than wait-for get a timeout of 0, hence a single attempt. For wait-for a
    // fresh timeout starts here, apart from the time already spent on finding the application.
    const bool seen = poll(verb == "wait-for" ? options.timeout : 0, [&] {
        // Repeated before each attempt so that a retry sees the application's present tree.
        forget(application);
        found = find(options, application, command[1], command[2]);
        return !found.empty();
    });
    if (!seen) {
        std::fprintf(stderr, "quorvel-atspi: no showing %s named %s\n", normalizedRole(command[1]).c_str(),
                     quoted(command[2]).c_str());
        return 1;
    }
    if (verb == "find" || verb == "wait-for") {
        for (const Ref &each : found)
            std::printf("%s\n", describe(each.object).c_str());
        return 0;
    }
    // With several matches the first one found is used, without a warning about the others.
    if (verb == "action")
        return doAction(found.front().object, command[3]);
    // value
    if (command.size() == 4)
        return setValue(found.front().object, command[3]);
    const auto current = value(found.front().object);
    if (!current) {
        std::fprintf(stderr, "quorvel-atspi: %s has no value\n", describe(found.front().object).c_str());
        return 1;
    }
    // Printed raw, without the quoting used by describe, so a text of several lines comes out as
    // several lines.
    std::printf("%s\n", current->c_str());
    return 0;
}

} // namespace

// Options must come before the command, since parsing stops at the first word that isn't a
// recognised option.
int main(int argc, char **argv)
{
    Options options;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option in last place has no value to take, so it falls through to the command branch,
        // and run() rejects it as an unknown verb with status 2.
        const bool hasNext = i + 1 < argc;
        if (argument == "--pid" && hasNext) {
            options.pid = std::atoi(argv[++i]);
        } else if (argument == "--app" && hasNext) {
            options.appName = argv[++i];
        } else if (argument == "--window" && hasNext) {
            options.window.emplace(argv[++i]);
        } else if (argument == "--timeout" && hasNext) {
            options.timeout = std::strtod(argv[++i], nullptr);
        } else if (argument == "--help" || argument == "-h") {
            usage();
            return 0;
        } else {
            // The rest of the line belongs to the command, even words that look like options:
            // "tree --pid 5" gives tree two arguments, and run() answers with the usage text.
            command.assign(argv + i, argv + argc);
            break;
        }
    }
    if (command.empty()) {
        usage();
        return 2;
    }
    if (atspi_init() < 0) {
        std::fputs("quorvel-atspi: cannot reach the accessibility bus\n", stderr);
        return 1;
    }
    const int status = run(options, command);
    std::fflush(stdout);
    return status;
}
