#pragma once
// Builds a predictor straight from a model file's JSON text, event by event, so
// that only the model's compact lists are ever held (a parsed document of a large
// tree takes several times the file's size). Accepts exactly what fromMap accepts
// of the parsed map, within Limits; a later duplicate key replaces an earlier one.

#include "predictors/base.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace quillon {

enum class ModelKind { tree, neighbors };

// Turns a key as stored in the file into the attribute name (the identity when
// keys are stored plain). Its failures reach the caller of readModel unchanged.
using KeyDecoder = std::function<std::string(const std::string &)>;

// Raised by readModel when its stop token was triggered: the build was given up
// part-way and nothing of it is kept.
class Cancelled : public std::runtime_error
{
public:
    Cancelled()
        : std::runtime_error("the model build was cancelled")
    {
    }
};

// The predictor of `kind` described by the JSON object `text`. ModelError when the
// text is not JSON, not an object, nests deeper or holds more than `limits` allow,
// or when the map would be refused by fromMap. Cancelled once `stop` is
// triggered, within a few thousand JSON events (a large tree takes seconds).
std::unique_ptr<Classifier> readModel(std::string_view text, ModelKind kind, const KeyDecoder &decodeKey,
                                      const Limits &limits = {}, std::stop_token stop = {});

} // namespace quillon
