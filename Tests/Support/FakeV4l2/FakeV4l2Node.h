// SPDX-License-Identifier: MIT
#pragma once

// One fake V4L2 node: its description (read from a file in $QUORVEL_FAKE_V4L2_DIR), its control values (kept in a
// state file beside it, so that every process sees the same values) and the kernel's rules for them.
//
// A description file, <name>.v4l2, one statement a line ('#' starts a comment):
//   path /dev/video-fake-front
//   card Fake Front Camera
//   control id=0x00980900 type=int min=0 max=255 step=1 default=128 name=Brightness
//   control id=0x009a0901 type=menu min=0 max=3 default=3 name=Auto Exposure
//   item 0x009a0901 1 Manual Mode
//   control id=0x009a0902 type=int min=3 max=2047 step=1 default=250 inactive-when=0x009a0901:0,3 name=Exposure
//   control id=0x0098091c type=bool default=0 readonly name=Gain, Automatic
//   control id=0x009a0903 type=int min=0 max=255 default=0 volatile grabbed name=Exposure Time, Dynamic
// Types: int, bool, menu, intmenu (a menu whose items are numbers), button, and string and int64, which hold no value
// here and answer no get or set (they are there to be stepped over). Bare words: disabled, readonly, volatile (flagged
// V4L2_CTRL_FLAG_VOLATILE), grabbed (flagged V4L2_CTRL_FLAG_GRABBED and refused with EBUSY on setting, as while another
// process streams). name= takes the rest of the line. A menu's indexes without an item line are skipped, as the kernel
// skips them. inactive-when=<id>:<values> flags the control inactive while that control holds one of values. The values
// live in <name>.state ("<id> <value>" a line), the ioctl log in <name>.log. Deleting the state file unplugs the node
// (see QuorvelFakeV4l2.c).

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define FAKE_V4L2_MAX_CONTROLS 64
#define FAKE_V4L2_MAX_ITEMS 16
#define FAKE_V4L2_MAX_MASTER_VALUES 8

// FakeV4l2Class: the class controls a driver lists ahead of each class's controls; added by the loader.
enum FakeV4l2Type {
    FakeV4l2Int,
    FakeV4l2Bool,
    FakeV4l2Menu,
    FakeV4l2IntMenu,
    FakeV4l2Button,
    FakeV4l2String,
    FakeV4l2Int64,
    FakeV4l2Class
};

typedef struct {
    uint32_t id;
    enum FakeV4l2Type type;
    char name[32];
    int32_t minimum;
    int32_t maximum;
    int32_t step;
    int32_t defaultValue;
    int readOnly;
    int disabled;
    int isVolatile;
    int grabbed;
    char items[FAKE_V4L2_MAX_ITEMS][32];
    uint32_t masterId;
    int32_t masterValues[FAKE_V4L2_MAX_MASTER_VALUES];
    size_t masterValueCount;
    int32_t value;
} FakeV4l2Control;

typedef struct {
    char path[256];
    char card[32];
    char statePath[512];
    char logPath[512];
    FakeV4l2Control controls[FAKE_V4L2_MAX_CONTROLS];
    size_t controlCount;
} FakeV4l2Node;

// Reads a description file; the values start at the defaults. 0 on success.
int fakeV4l2NodeLoad(FakeV4l2Node *node, const char *descriptionPath);
FakeV4l2Control *fakeV4l2NodeControl(FakeV4l2Node *node, uint32_t id);
// Whether a control is inactive now (its master holds an auto value).
int fakeV4l2NodeInactive(const FakeV4l2Node *node, const FakeV4l2Control *control);
// The kernel's validation of a new value: integers clamped to the range and rounded to the step, booleans made 0 or
// 1, menus checked (ERANGE outside the range, EINVAL on a skipped index). Returns 0 or the errno.
int fakeV4l2ControlValidate(const FakeV4l2Control *control, int32_t *value);
// Reads the shared values into the node (missing entries keep theirs). The caller holds no lock on the file.
void fakeV4l2NodeReadState(FakeV4l2Node *node);
// Writes the node's values to the shared state file.
void fakeV4l2NodeWriteState(const FakeV4l2Node *node);
// Holds off every other process's change of the node (a lock file beside the state) until fakeV4l2NodeUnlock, so that
// reading the shared values, changing some and writing them back loses no change made meanwhile. Returns the lock
// file, NULL when there is no lock to take. Through stdio, since the library's own open and close are the fake ones.
FILE *fakeV4l2NodeLock(const FakeV4l2Node *node);
void fakeV4l2NodeUnlock(FILE *lock);
