// SPDX-License-Identifier: MIT
#include "FakeV4l2Node.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

// Loads a text description of a fake V4L2 device into a node and keeps its control values in a
// file beside it, so that processes can share them. fakeV4l2NodeLoad parses the lines, adds the
// class controls and derives the state and log paths, so it comes before the functions that use
// the state file. A change of a value needs fakeV4l2NodeLock around the whole sequence of reading
// the state, validating, storing and writing back; otherwise two changes at once could undo each
// other.
static void copyText(char *target, size_t size, const char *text)
{
    snprintf(target, size, "%s", text);
    size_t length = strlen(target);
    while (length > 0 && (target[length - 1] == '\n' || target[length - 1] == ' ' || target[length - 1] == '\r'))
        target[--length] = '\0';
}

// Splits the line in place into words of the form key=value or a bare flag, and returns -1 for an
// unknown word, a missing id or an empty name. Numbers are read with base 0, so 0x00980900 and
// decimal both work.
static int parseControl(FakeV4l2Control *control, char *line)
{
    memset(control, 0, sizeof(*control));
    control->step = 1;
    control->maximum = 1;
    int haveId = 0;
    char *cursor = line;
    while (*cursor != '\0') {
        while (*cursor == ' ' || *cursor == '\t')
            ++cursor;
        if (*cursor == '\0' || *cursor == '\n')
            break;
        // The name takes the rest of the line, spaces included, so it has to be the last word:
        // anything after it becomes part of the name.
        if (strncmp(cursor, "name=", 5) == 0) {
            copyText(control->name, sizeof(control->name), cursor + 5);
            break;
        }
        char *end = cursor + strcspn(cursor, " \t\n");
        char saved = *end;
        *end = '\0';
        char *value = strchr(cursor, '=');
        if (value != NULL)
            *value++ = '\0';
        // Flags are tested before the check for a missing value, since they stand without one.
        if (strcmp(cursor, "disabled") == 0) {
            control->disabled = 1;
        } else if (strcmp(cursor, "readonly") == 0) {
            control->readOnly = 1;
        } else if (strcmp(cursor, "volatile") == 0) {
            control->isVolatile = 1;
        } else if (strcmp(cursor, "grabbed") == 0) {
            control->grabbed = 1;
        } else if (value == NULL) {
            return -1;
        } else if (strcmp(cursor, "id") == 0) {
            control->id = (uint32_t)strtoul(value, NULL, 0);
            haveId = 1;
        } else if (strcmp(cursor, "type") == 0) {
            if (strcmp(value, "int") == 0)
                control->type = FakeV4l2Int;
            else if (strcmp(value, "bool") == 0)
                control->type = FakeV4l2Bool;
            else if (strcmp(value, "menu") == 0)
                control->type = FakeV4l2Menu;
            else if (strcmp(value, "intmenu") == 0)
                control->type = FakeV4l2IntMenu;
            else if (strcmp(value, "button") == 0)
                control->type = FakeV4l2Button;
            else if (strcmp(value, "string") == 0)
                control->type = FakeV4l2String;
            else if (strcmp(value, "int64") == 0)
                control->type = FakeV4l2Int64;
            else
                return -1;
        } else if (strcmp(cursor, "min") == 0) {
            control->minimum = (int32_t)strtol(value, NULL, 0);
        } else if (strcmp(cursor, "max") == 0) {
            control->maximum = (int32_t)strtol(value, NULL, 0);
        } else if (strcmp(cursor, "step") == 0) {
            control->step = (int32_t)strtol(value, NULL, 0);
        } else if (strcmp(cursor, "default") == 0) {
            control->defaultValue = (int32_t)strtol(value, NULL, 0);
        } else if (strcmp(cursor, "inactive-when") == 0) {
            // The form is id:value,value. For example 0x009a0901:0,2 gives masterId 0x009a0901 and
            // masterValues 0 and 2; values beyond FAKE_V4L2_MAX_MASTER_VALUES are dropped.
            char *values = strchr(value, ':');
            if (values == NULL)
                return -1;
            *values++ = '\0';
            control->masterId = (uint32_t)strtoul(value, NULL, 0);
            char *save = NULL;
            for (char *item = strtok_r(values, ",", &save);
                 item != NULL && control->masterValueCount < FAKE_V4L2_MAX_MASTER_VALUES;
                 item = strtok_r(NULL, ",", &save))
                control->masterValues[control->masterValueCount++] = (int32_t)strtol(item, NULL, 0);
        } else {
            return -1;
        }
        *end = saved;
        // At the end of the string the cursor stays on the terminator, so that the loop ends
        // instead of stepping past it.
        cursor = saved == '\0' ? end : end + 1;
    }
    // Done after the loop so that the fixed ranges win wherever type stood among the words.
    if (control->type == FakeV4l2Bool) {
        control->minimum = 0;
        control->maximum = 1;
        control->step = 1;
    } else if (control->type == FakeV4l2Button) {
        control->minimum = 0;
        control->maximum = 0;
        control->defaultValue = 0;
    }
    // fakeV4l2ControlValidate divides by the step, so it must stay positive.
    if (control->step <= 0)
        control->step = 1;
    control->value = control->defaultValue;
    return haveId && control->name[0] != '\0' ? 0 : -1;
}

// A driver lists one control of type V4L2_CTRL_TYPE_CTRL_CLASS ahead of each class it has controls in ("User
// Controls", "Camera Controls"); applications enumerating the controls must step over them.
static void addClassControls(FakeV4l2Node *node)
{
    // The count is taken before anything is appended, so the added class controls are not visited
    // themselves.
    size_t count = node->controlCount;
    for (size_t i = 0; i < count && node->controlCount < FAKE_V4L2_MAX_CONTROLS; ++i) {
        // Keeps the class bits and sets the low part to 1: 0x00980900 gives 0x00980001. The lookup
        // below then adds a class once, however many controls it has.
        uint32_t classId = (node->controls[i].id & 0x0fff0000u) | 1u;
        if (fakeV4l2NodeControl(node, classId) != NULL)
            continue;
        FakeV4l2Control *control = &node->controls[node->controlCount++];
        memset(control, 0, sizeof(*control));
        control->id = classId;
        control->type = FakeV4l2Class;
        control->readOnly = 1;
        copyText(control->name, sizeof(control->name),
                 (classId & 0x0fff0000u) == 0x00980000u   ? "User Controls"
                 : (classId & 0x0fff0000u) == 0x009a0000u ? "Camera Controls"
                                                          : "Controls");
    }
}

// Returns 0, or -1 for a file that cannot be opened, a line that cannot be parsed or a missing
// path; the node may then be partly filled.
int fakeV4l2NodeLoad(FakeV4l2Node *node, const char *descriptionPath)
{
    memset(node, 0, sizeof(*node));
    FILE *file = fopen(descriptionPath, "re");
    if (file == NULL)
        return -1;
    char line[512];
    int result = 0;
    while (result == 0 && fgets(line, sizeof(line), file) != NULL) {
        if (line[0] == '#' || line[0] == '\n')
            continue;
        if (strncmp(line, "path ", 5) == 0) {
            copyText(node->path, sizeof(node->path), line + 5);
        } else if (strncmp(line, "card ", 5) == 0) {
            // Once the array is full, a further control line falls through to the last branch and
            // fails the load.
            copyText(node->card, sizeof(node->card), line + 5);
        } else if (strncmp(line, "control ", 8) == 0 && node->controlCount < FAKE_V4L2_MAX_CONTROLS) {
            // Parsed straight into the next free slot, which counts only on success.
            result = parseControl(&node->controls[node->controlCount], line + 8);
            if (result == 0)
                ++node->controlCount;
        } else if (strncmp(line, "item ", 5) == 0) {
            // An item line holds the control's id, the index and the text: "item 0x00980918 1 50
            // Hz" sets items[1] to "50 Hz". The control must already have been listed, as a menu,
            // or the load fails.
            char *end = NULL;
            uint32_t id = (uint32_t)strtoul(line + 5, &end, 0);
            long index = strtol(end, &end, 0);
            FakeV4l2Control *control = fakeV4l2NodeControl(node, id);
            if (control == NULL || (control->type != FakeV4l2Menu && control->type != FakeV4l2IntMenu) || index < 0 ||
                index >= FAKE_V4L2_MAX_ITEMS)
                result = -1;
            else
                copyText(control->items[index], sizeof(control->items[index]), end + strspn(end, " \t"));
        } else {
            result = -1;
        }
    }
    fclose(file);
    if (result != 0 || node->path[0] == '\0')
        return -1;
    addClassControls(node);
    if (node->card[0] == '\0')
        copyText(node->card, sizeof(node->card), "Fake Camera");
    // The state and the log sit beside the description: <name>.v4l2 -> <name>.state, <name>.log.
    size_t stem = strlen(descriptionPath);
    // Only a dot in the last path component starts a suffix: /tmp/cam.v4l2 gives /tmp/cam.state,
    // while /tmp.d/cam keeps its whole name and gives /tmp.d/cam.state.
    const char *dot = strrchr(descriptionPath, '.');
    if (dot != NULL && strchr(dot, '/') == NULL)
        stem = (size_t)(dot - descriptionPath);
    snprintf(node->statePath, sizeof(node->statePath), "%.*s.state", (int)stem, descriptionPath);
    snprintf(node->logPath, sizeof(node->logPath), "%.*s.log", (int)stem, descriptionPath);
    return 0;
}

// Returns a pointer into the node's own array, or NULL for an unknown id; with duplicate ids the
// first one wins.
FakeV4l2Control *fakeV4l2NodeControl(FakeV4l2Node *node, uint32_t id)
{
    for (size_t i = 0; i < node->controlCount; ++i) {
        if (node->controls[i].id == id)
            return &node->controls[i];
    }
    return NULL;
}

// A control is inactive while its master's current value is among masterValues. The answer is only
// as fresh as the values in the node, and a master that the node lacks leaves the control active.
int fakeV4l2NodeInactive(const FakeV4l2Node *node, const FakeV4l2Control *control)
{
    if (control->masterId == 0)
        return 0;
    for (size_t i = 0; i < node->controlCount; ++i) {
        if (node->controls[i].id != control->masterId)
            continue;
        for (size_t v = 0; v < control->masterValueCount; ++v) {
            if (node->controls[i].value == control->masterValues[v])
                return 1;
        }
    }
    return 0;
}

// Returns 0 or an errno value, and may adjust the value to what the control would hold; the
// control itself is not changed.
int fakeV4l2ControlValidate(const FakeV4l2Control *control, int32_t *value)
{
    switch (control->type) {
    case FakeV4l2Class:
        return EACCES;
    case FakeV4l2String:
    case FakeV4l2Int64:
        return EINVAL;
    case FakeV4l2Button:
        // Pressed whatever the value; it holds none.
        *value = 0;
        return 0;
    case FakeV4l2Bool:
        *value = *value != 0;
        return 0;
    case FakeV4l2Menu:
    case FakeV4l2IntMenu:
        // Outside the range is ERANGE, while an index inside it without item text, a gap in the
        // menu, is EINVAL.
        if (*value < control->minimum || *value > control->maximum)
            return ERANGE;
        if (*value >= FAKE_V4L2_MAX_ITEMS || control->items[*value][0] == '\0')
            return EINVAL;
        return 0;
    case FakeV4l2Int: {
        // As the kernel's ROUND_TO_RANGE: clamp, then round the offset from the minimum to the nearest step.
        int64_t clamped = *value < control->minimum ? control->minimum : *value;
        // With minimum 0, maximum 255 and step 10, 128 becomes 130; 255 rounds to 260, which is
        // above the maximum, so one step is taken off and 250 results. The 64-bit arithmetic keeps
        // ranges near the int32_t limits from overflowing.
        if (clamped > control->maximum)
            clamped = control->maximum;
        int64_t offset = clamped - control->minimum;
        offset = control->step * ((offset + control->step / 2) / control->step);
        int64_t rounded = control->minimum + offset;
        if (rounded > control->maximum)
            rounded -= control->step;
        *value = (int32_t)rounded;
        return 0;
    }
    }
    return EINVAL;
}

// Lays the saved values over those in the node. Without a state file they stay as they are, which
// after a load means the defaults; lines without an id and a value, or with an unknown id, are
// skipped.
void fakeV4l2NodeReadState(FakeV4l2Node *node)
{
    FILE *file = fopen(node->statePath, "re");
    if (file == NULL)
        return;
    flock(fileno(file), LOCK_SH);
    char line[128];
    while (fgets(line, sizeof(line), file) != NULL) {
        char *end = NULL;
        uint32_t id = (uint32_t)strtoul(line, &end, 0);
        if (end == line)
            continue;
        char *valueEnd = NULL;
        long value = strtol(end, &valueEnd, 0);
        FakeV4l2Control *control = fakeV4l2NodeControl(node, id);
        if (control != NULL && valueEnd != end)
            control->value = (int32_t)value;
    }
    flock(fileno(file), LOCK_UN);
    fclose(file);
}

// Locks a separate file, because reading and writing the state each open and lock the state file
// themselves: flock locks belong to the open file, so holding one on it here would block those
// calls in the same process. Returns NULL if the lock file cannot be opened.
FILE *fakeV4l2NodeLock(const FakeV4l2Node *node)
{
    char path[sizeof(node->statePath) + 8];
    snprintf(path, sizeof(path), "%s.lock", node->statePath);
    FILE *lock = fopen(path, "ae");
    if (lock != NULL)
        flock(fileno(lock), LOCK_EX);
    return lock;
}

void fakeV4l2NodeUnlock(FILE *lock)
{
    // Closing the file releases its lock.
    if (lock != NULL)
        fclose(lock);
}

void fakeV4l2NodeWriteState(const FakeV4l2Node *node)
{
    // Appending mode so that opening does not truncate before the lock is held: a reader never sees half a file.
    FILE *file = fopen(node->statePath, "ae");
    if (file == NULL)
        return;
    flock(fileno(file), LOCK_EX);
    if (ftruncate(fileno(file), 0) == 0) {
        for (size_t i = 0; i < node->controlCount; ++i)
            fprintf(file, "0x%08x %d\n", node->controls[i].id, node->controls[i].value);
        // The buffered text has to reach the file before the lock is released, or a reader could
        // find it empty.
        fflush(file);
    }
    flock(fileno(file), LOCK_UN);
    fclose(file);
}
