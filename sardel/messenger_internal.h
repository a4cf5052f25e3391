#pragma once
// The engine's side of the messenger and registrar handles.

#include "sardel/sardel_engine.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

struct SardelMessenger
{
    struct Handler
    {
        SardelMessageCallback callback = nullptr;
        void *userData = nullptr;
    };
    std::map<std::string, Handler> platformHandlers;
    std::map<std::string, Handler> appHandlers;
    // Set to false when the engine goes; queued deliveries check it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

struct SardelReplyHandle
{
    SardelReplyCallback callback = nullptr;
    void *userData = nullptr;
};

struct SardelPluginRegistrar
{
    SardelEngineRef engine = nullptr;
    std::string name;
};
