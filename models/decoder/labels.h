#pragma once
// The label files: the class numbers of a classifier index their lists.

#include <memory>
#include <string>
#include <vector>

namespace korvo::decoder {

// The labels of label file n, deciphered, read again only when the file changed.
std::shared_ptr<const std::vector<std::string>> cachedLabels(int n);
void clearLabelCache();

} // namespace korvo::decoder
