#ifndef SARDEL_ENGINE_H
#define SARDEL_ENGINE_H
/*
 * The engine's plain C interface. The host creates an engine from a project
 * description, a view controller on it and embeds the controller's view in its
 * main window; the engine loads the app library and runs its entry point.
 * Plug-ins and the app talk through the messenger: named channels that carry
 * UTF-8 JSON messages in both directions.
 *
 * Everything here runs on the one UI thread.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(SARDEL_BUILDING_LIBRARY)
#define SARDEL_EXPORT __attribute__((visibility("default")))
#else
#define SARDEL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SardelEngine *SardelEngineRef;
typedef struct SardelViewController *SardelViewControllerRef;
typedef struct SardelView *SardelViewRef;
typedef struct SardelMessenger *SardelMessengerRef;
typedef struct SardelPluginRegistrar *SardelPluginRegistrarRef;
typedef struct SardelReplyHandle *SardelReplyHandleRef;

/* The native window of this platform layer (a top-level or child window). */
typedef void *SardelNativeWindow;
/* A monitor of this platform layer. */
typedef void *SardelMonitor;

typedef struct
{
    /* Folder of the app's asset files, relative to the program's folder or absolute. */
    const char *assets_path;
    /* Unicode data file; optional on this platform (the toolkit carries its own). */
    const char *icu_data_path;
    /* The app library. */
    const char *aot_library_path;
    /* Name of the entry point; NULL or empty for the default, sardel_app_main. */
    const char *entrypoint;
    /* Arguments handed to the entry point, UTF-8. */
    int entrypoint_argc;
    const char **entrypoint_argv;
} SardelProjectProperties;

/* Top-level window messages the host offers to the engine and its plug-ins. */
enum
{
    SARDEL_WM_DESTROY = 1,
    SARDEL_WM_SIZE = 2,
    SARDEL_WM_ACTIVATE = 3,
    SARDEL_WM_DPICHANGED = 4,
    SARDEL_WM_COLORIZATIONCHANGED = 5,
    SARDEL_WM_FONTCHANGE = 6,
    /* A second launch handed data to this window: lparam points at a
       SardelCopyData that lives for the duration of the call. */
    SARDEL_WM_COPYDATA = 7,
};

typedef struct
{
    uint32_t kind;
    size_t size;
    const void *data;
} SardelCopyData;

/* The view's native window carries this boolean property from the moment it
   has drawn its first frame; watching for its change tells when that is. */
#define kSardelFirstFrameProperty "sardelFirstFrameDrawn"
/* The colour of the first frame's top-left pixel (a QColor), set with it when
   the frame was drawn while the window was still hidden. */
#define kSardelFirstFrameColorProperty "sardelFirstFrameColor"

/* Engine. */
SARDEL_EXPORT SardelEngineRef SardelEngineCreate(const SardelProjectProperties *project);
SARDEL_EXPORT void SardelEngineDestroy(SardelEngineRef engine);
SARDEL_EXPORT SardelMessengerRef SardelEngineGetMessenger(SardelEngineRef engine);
SARDEL_EXPORT SardelPluginRegistrarRef SardelEngineGetPluginRegistrar(SardelEngineRef engine, const char *plugin_name);
/* One-shot: called once after the next frame has been drawn. */
SARDEL_EXPORT void SardelEngineSetNextFrameCallback(SardelEngineRef engine, void (*callback)(void *user_data), void *user_data);
SARDEL_EXPORT void SardelEngineReloadSystemFonts(SardelEngineRef engine);

/* View controller: owns the engine it was created on. Width and height in physical pixels. */
SARDEL_EXPORT SardelViewControllerRef SardelViewControllerCreate(int width, int height, SardelEngineRef engine);
SARDEL_EXPORT void SardelViewControllerDestroy(SardelViewControllerRef controller);
SARDEL_EXPORT SardelEngineRef SardelViewControllerGetEngine(SardelViewControllerRef controller);
SARDEL_EXPORT SardelViewRef SardelViewControllerGetView(SardelViewControllerRef controller);
SARDEL_EXPORT void SardelViewControllerForceRedraw(SardelViewControllerRef controller);
/* Offers a top-level window message; returns 1 when the engine or a plug-in handled it. */
SARDEL_EXPORT int SardelViewControllerHandleTopLevelWindowProc(SardelViewControllerRef controller, SardelNativeWindow window,
                                                               unsigned message, uintptr_t wparam, intptr_t lparam,
                                                               intptr_t *result);

SARDEL_EXPORT SardelNativeWindow SardelViewGetNativeWindow(SardelViewRef view);

/* The DPI of a monitor (96 at a device-pixel ratio of 1). */
SARDEL_EXPORT unsigned SardelGetDpiForMonitor(SardelMonitor monitor);
/* Flushes the engine's output so it interleaves with the process's standard streams. */
SARDEL_EXPORT void SardelEngineResyncOutputStreams(void);

/* Messenger. A handler answers with SardelMessengerSendResponse, at once or later,
   exactly once per message. */
typedef void (*SardelMessageCallback)(SardelMessengerRef messenger, const char *channel, const uint8_t *message,
                                      size_t size, SardelReplyHandleRef reply, void *user_data);
typedef void (*SardelReplyCallback)(const uint8_t *reply, size_t size, void *user_data);

/* The platform side (plug-ins) handles the app's calls on a channel. */
SARDEL_EXPORT void SardelMessengerSetPlatformHandler(SardelMessengerRef messenger, const char *channel,
                                                     SardelMessageCallback callback, void *user_data);
/* The app side handles messages the platform sends (event streams). */
SARDEL_EXPORT void SardelMessengerSetAppHandler(SardelMessengerRef messenger, const char *channel,
                                                SardelMessageCallback callback, void *user_data);
/* App to platform. `reply` may be NULL. Without a handler the reply is empty (size 0). */
SARDEL_EXPORT void SardelMessengerSendToPlatform(SardelMessengerRef messenger, const char *channel,
                                                 const uint8_t *message, size_t size, SardelReplyCallback reply,
                                                 void *user_data);
/* Platform to app, delivered on the next turn of the event loop. */
SARDEL_EXPORT void SardelMessengerSendToApp(SardelMessengerRef messenger, const char *channel, const uint8_t *message,
                                            size_t size);
SARDEL_EXPORT void SardelMessengerSendResponse(SardelMessengerRef messenger, SardelReplyHandleRef reply,
                                               const uint8_t *message, size_t size);

/* Plug-in registrar. */
SARDEL_EXPORT SardelMessengerRef SardelPluginRegistrarGetMessenger(SardelPluginRegistrarRef registrar);
SARDEL_EXPORT SardelViewRef SardelPluginRegistrarGetView(SardelPluginRegistrarRef registrar);
typedef int (*SardelWindowProcDelegate)(SardelNativeWindow window, unsigned message, uintptr_t wparam, intptr_t lparam,
                                        void *user_data, intptr_t *result);
SARDEL_EXPORT void SardelPluginRegistrarRegisterTopLevelWindowProcDelegate(SardelPluginRegistrarRef registrar,
                                                                           SardelWindowProcDelegate delegate,
                                                                           void *user_data);

/* Called when the engine goes, before its messenger: plug-ins free their state here. */
SARDEL_EXPORT void SardelPluginRegistrarAddDestructionHandler(SardelPluginRegistrarRef registrar,
                                                              void (*handler)(void *user_data), void *user_data);

/* What the engine hands the app's entry point. */
typedef struct
{
    SardelMessengerRef messenger;
    /* The view the app draws into (a QWidget on this platform). */
    SardelNativeWindow view;
    const char *assets_path;
    int argc;
    const char **argv;
} SardelAppContext;

typedef void (*SardelAppEntryPoint)(const SardelAppContext *context);

/* Called by the app once its root content is in the view: the engine draws the
   first frame and runs the next-frame callback. */
SARDEL_EXPORT void SardelAppContentReady(const SardelAppContext *context);

#ifdef __cplusplus
}
#endif

#endif
