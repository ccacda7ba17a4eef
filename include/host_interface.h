// The part of the Modeler plug-in interface that this module uses, declared
// here from the published slot layout. Every service table is an array of
// pointer-sized slots counted from 0; only the slots the module calls carry
// names, the others are placeholders that keep the layout. The static
// assertions at the end pin each named member to its slot on both word sizes.
//
// The host calls, and is called, with the platform's default C calling
// convention, so no convention is spelled out here.
//
// Ids of XPanel controls and data are the host's `unsigned long`, which is
// 32 bits wide on Windows (both word sizes), the only platform with a real
// host. They are declared here as uint32_t everywhere, so that the control
// and data lists keep their Windows layout on every build and an id passed as
// an argument is the same 32-bit value the host reads from its one slot.
#ifndef SKEILO_HOST_INTERFACE_H
#define SKEILO_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

// Global service lookup: the service's table, or null when the host lacks it.
typedef void *(*GlobalFunc)(const char *serviceName, int useMode);

// The activation function of a server.
typedef int (*ActivateFunc)(int version, GlobalFunc global, void *local, void *serverData);

struct ServerRecord {
    const char *className;
    const char *name;
    ActivateFunc activate;
    const void *tagInfo;
};

struct ModuleDescriptor {
    uint32_t sysSync;
    uint32_t sysVersion;
    uint32_t sysMachine;
    void *(*startup)(void);
    void (*shutdown)(void *serverData);
    ServerRecord *serverDefs;
};

enum {
    GFUSE_TRANSIENT = 0,
    AFUNC_OK = 0,
    AFUNC_BADGLOBAL = 2,
    LWXP_FORM = 2,
    OPSEL_GLOBAL = 0,
    EDERR_NONE = 0,
};

// "Info Messages 2"
struct LWMessageFuncs {
    void *reserved_0;
    void (*error)(const char *text, const char *text2);
};

typedef struct st_LWXPanel *LWXPanelID;
typedef uint32_t LWXPanelItemID;
typedef intptr_t LWXPanelHint;

// One entry of a control list; a list ends with an entry whose id is 0.
struct LWXPanelControl {
    LWXPanelItemID cid;
    const char *label;
    const char *ctrlclass;
};

// One entry of a data description; a list ends with an entry whose id is 0.
struct LWXPanelDataDesc {
    LWXPanelItemID vid;
    const char *name;
    const char *datatype;
};

// The control and datum id of the form's one file-name field.
enum : uint32_t { FILE_CONTROL_ID = 0x8001 };

// Hint list tags: the panel's title, and a hint that applies to one control.
const LWXPanelHint HINT_TAG_TITLE = 0x3D000B03;
const LWXPanelHint HINT_TAG_CONTROL = 0x3D021481;

// "LWXPanel"
struct LWXPanelFuncs {
    void *reserved_0;
    void *reserved_1;
    LWXPanelID (*create)(int type, LWXPanelControl *controls);
    void (*destroy)(LWXPanelID panel);
    void (*describe)(LWXPanelID panel, LWXPanelDataDesc *data, void *get, void *set);
    void (*hint)(LWXPanelID panel, LWXPanelItemID id, LWXPanelHint *hints);
    void *reserved_6;
    void *reserved_7;
    void *(*formGet)(LWXPanelID panel, LWXPanelItemID id);
    void (*formSet)(LWXPanelID panel, LWXPanelItemID id, void *value);
    void *reserved_10;
    void *reserved_11;
    int (*post)(LWXPanelID panel);
};

typedef struct st_LWPnt *LWPntID;

// The mesh edit session that editBegin opens; `state` goes first to each of
// its functions.
struct MeshEditOp {
    void *state;
    void *reserved_1;
    void (*done)(void *state, int error, int selm);
    void *reserved_3;
    void *reserved_4;
    void *reserved_5;
    void *reserved_6;
    void *reserved_7;
    void *reserved_8;
    void *reserved_9;
    LWPntID (*addPoint)(void *state, double *xyz);
    void *reserved_11;
    void *(*addCurve)(void *state, const char *surface, int count, const LWPntID *points,
                      int flags);
};

// The record a CommandSequence server receives as its local data.
struct LWModCommand {
    void *reserved_0;
    void *reserved_1;
    void *reserved_2;
    void *reserved_3;
    MeshEditOp *(*editBegin)(int pntBuf, int polBuf, int select);
};

// The layout the host relies on, on either word size.
#define SKEILO_SLOT(n) ((n) * sizeof(void *))

static_assert(sizeof(void *) == 4 || sizeof(void *) == 8, "32-bit or 64-bit words");
static_assert(sizeof(LWXPanelHint) == sizeof(void *), "hint tokens are pointer-sized");
static_assert(sizeof(LWPntID) == sizeof(void *), "point ids are pointer-sized");

static_assert(offsetof(ModuleDescriptor, sysSync) == 0, "descriptor layout");
static_assert(offsetof(ModuleDescriptor, sysVersion) == 4, "descriptor layout");
static_assert(offsetof(ModuleDescriptor, sysMachine) == 8, "descriptor layout");
static_assert(offsetof(ModuleDescriptor, startup) == (sizeof(void *) == 4 ? 12 : 16),
              "descriptor layout");
static_assert(offsetof(ModuleDescriptor, shutdown) ==
                  offsetof(ModuleDescriptor, startup) + sizeof(void *),
              "descriptor layout");
static_assert(offsetof(ModuleDescriptor, serverDefs) ==
                  offsetof(ModuleDescriptor, startup) + 2 * sizeof(void *),
              "descriptor layout");

static_assert(offsetof(ServerRecord, className) == SKEILO_SLOT(0), "server record layout");
static_assert(offsetof(ServerRecord, name) == SKEILO_SLOT(1), "server record layout");
static_assert(offsetof(ServerRecord, activate) == SKEILO_SLOT(2), "server record layout");
static_assert(offsetof(ServerRecord, tagInfo) == SKEILO_SLOT(3), "server record layout");
static_assert(sizeof(ServerRecord) == SKEILO_SLOT(4), "server record layout");

static_assert(offsetof(LWMessageFuncs, error) == SKEILO_SLOT(1), "message slots");

static_assert(offsetof(LWXPanelFuncs, create) == SKEILO_SLOT(2), "xpanel slots");
static_assert(offsetof(LWXPanelFuncs, destroy) == SKEILO_SLOT(3), "xpanel slots");
static_assert(offsetof(LWXPanelFuncs, describe) == SKEILO_SLOT(4), "xpanel slots");
static_assert(offsetof(LWXPanelFuncs, hint) == SKEILO_SLOT(5), "xpanel slots");
static_assert(offsetof(LWXPanelFuncs, formGet) == SKEILO_SLOT(8), "xpanel slots");
static_assert(offsetof(LWXPanelFuncs, formSet) == SKEILO_SLOT(9), "xpanel slots");
static_assert(offsetof(LWXPanelFuncs, post) == SKEILO_SLOT(12), "xpanel slots");

static_assert(offsetof(LWXPanelControl, cid) == 0, "control entry layout");
static_assert(offsetof(LWXPanelControl, label) == sizeof(void *), "control entry layout");
static_assert(offsetof(LWXPanelControl, ctrlclass) == 2 * sizeof(void *), "control entry layout");
static_assert(sizeof(LWXPanelControl) == (sizeof(void *) == 4 ? 12 : 24), "control entry layout");
static_assert(offsetof(LWXPanelDataDesc, vid) == 0, "data entry layout");
static_assert(offsetof(LWXPanelDataDesc, name) == sizeof(void *), "data entry layout");
static_assert(offsetof(LWXPanelDataDesc, datatype) == 2 * sizeof(void *), "data entry layout");
static_assert(sizeof(LWXPanelDataDesc) == (sizeof(void *) == 4 ? 12 : 24), "data entry layout");

static_assert(offsetof(LWModCommand, editBegin) == SKEILO_SLOT(4), "command slots");

static_assert(offsetof(MeshEditOp, state) == SKEILO_SLOT(0), "mesh edit slots");
static_assert(offsetof(MeshEditOp, done) == SKEILO_SLOT(2), "mesh edit slots");
static_assert(offsetof(MeshEditOp, addPoint) == SKEILO_SLOT(10), "mesh edit slots");
static_assert(offsetof(MeshEditOp, addCurve) == SKEILO_SLOT(12), "mesh edit slots");

#undef SKEILO_SLOT

#endif
