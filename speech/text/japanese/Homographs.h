// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/text/japanese/Mecab.h"

#include <QString>

#include <vector>

// Words whose reading MeCab settles wrongly for their context (市場 is
// イチバ where fish are bought), kept as a table in Homographs.cpp.
namespace Japanese {

// The reading of word k of nodes, cut from text, as its context says; empty
// where MeCab's reading stands.
QString homographReading(const std::vector<Mecab::Node>& nodes, std::size_t k, QStringView text);

} // namespace Japanese
