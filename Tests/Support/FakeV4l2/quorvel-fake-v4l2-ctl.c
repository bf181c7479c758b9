// SPDX-License-Identifier: MIT
// "Another process" on a fake V4L2 node, as a meeting app or a control tool would be: it links the fake device
// library, so its open and ioctl calls reach the node through the same code the preloaded application goes through.
//   quorvel-fake-v4l2-ctl NODE set ID=VALUE...   sets the controls in one VIDIOC_S_EXT_CTRLS
//   quorvel-fake-v4l2-ctl NODE reset             writes every writable control's default, one control at a time
//   quorvel-fake-v4l2-ctl NODE get               prints "ID VALUE FLAGS NAME" for every control
// The node's descriptions are read from $QUORVEL_FAKE_V4L2_DIR.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int setControls(int fd, int count, char **assignments)
{
    struct v4l2_ext_control entries[64];
    if (count <= 0 || count > 64)
        return 2;
    memset(entries, 0, sizeof(entries));
    for (int i = 0; i < count; ++i) {
        char *value = strchr(assignments[i], '=');
        if (value == NULL)
            return 2;
        entries[i].id = (unsigned)strtoul(assignments[i], NULL, 0);
        entries[i].value = (int)strtol(value + 1, NULL, 0);
    }
    struct v4l2_ext_controls controls;
    memset(&controls, 0, sizeof(controls));
    controls.count = (unsigned)count;
    controls.controls = entries;
    if (ioctl(fd, VIDIOC_S_EXT_CTRLS, &controls) != 0) {
        fprintf(stderr, "VIDIOC_S_EXT_CTRLS: %s (error_idx %u)\n", strerror(errno), controls.error_idx);
        return 1;
    }
    return 0;
}

// Walks the controls as applications do, handing each one that holds a value to the action.
static int eachControl(int fd, int (*action)(int, const struct v4l2_query_ext_ctrl *))
{
    struct v4l2_query_ext_ctrl query;
    memset(&query, 0, sizeof(query));
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    int result = 0;
    while (ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &query) == 0) {
        // Only the controls that hold one 32-bit value.
        int holdsValue = query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
                         query.type == V4L2_CTRL_TYPE_MENU || query.type == V4L2_CTRL_TYPE_INTEGER_MENU;
        if (holdsValue && action(fd, &query) != 0)
            result = 1;
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    }
    return result;
}

static int resetControl(int fd, const struct v4l2_query_ext_ctrl *query)
{
    // What cannot be written now is left, as a meeting app's reset leaves it.
    if (query->flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED))
        return 0;
    struct v4l2_control control = {.id = query->id, .value = (int)query->default_value};
    if (ioctl(fd, VIDIOC_S_CTRL, &control) != 0) {
        fprintf(stderr, "VIDIOC_S_CTRL 0x%08x: %s\n", query->id, strerror(errno));
        return 1;
    }
    return 0;
}

static int printControl(int fd, const struct v4l2_query_ext_ctrl *query)
{
    struct v4l2_control control = {.id = query->id, .value = 0};
    if (ioctl(fd, VIDIOC_G_CTRL, &control) != 0) {
        fprintf(stderr, "VIDIOC_G_CTRL 0x%08x: %s\n", query->id, strerror(errno));
        return 1;
    }
    printf("0x%08x %d 0x%x %s\n", query->id, control.value, query->flags, query->name);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s NODE set ID=VALUE... | reset | get\n", argv[0]);
        return 2;
    }
    int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "%s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    int result = 2;
    if (strcmp(argv[2], "set") == 0)
        result = setControls(fd, argc - 3, argv + 3);
    else if (strcmp(argv[2], "reset") == 0)
        result = eachControl(fd, resetControl);
    else if (strcmp(argv[2], "get") == 0)
        result = eachControl(fd, printControl);
    close(fd);
    return result;
}
