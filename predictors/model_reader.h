#pragma once
// Builds a predictor straight from a model file's JSON text, event by event, so
// that only the model's compact lists are ever held (a parsed document of a large
// tree takes several times the file's size). Accepts exactly what fromMap accepts
// of the parsed map, within Limits; a later duplicate key replaces an earlier one.

#include "predictors/base.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

enum class ModelKind { tree, neighbors };

// Turns a key as stored in the file into the attribute name (the identity when
// keys are stored plain). Its failures reach the caller of readModel unchanged.
using KeyDecoder = std::function<std::string(const std::string &)>;

// The predictor of `kind` described by the JSON object `text`. ModelError when the
// text is not JSON, not an object, nests deeper or holds more than `limits` allow,
// or when the map would be refused by fromMap.
std::unique_ptr<Classifier> readModel(std::string_view text, ModelKind kind, const KeyDecoder &decodeKey,
                                      const Limits &limits = {});

} // namespace quillon
