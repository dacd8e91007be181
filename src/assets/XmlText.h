#pragma once

#include <cstddef>
#include <string>

#include "assets/PackFS.h"
#include "core/ColorF.h"

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>

// Parses a whole opened file as one XML document. Throws "line %i: %s" on a syntax error,
// a message for elements nested deeper than the parser can safely follow, and "no element"
// for a document without any element. The file stays open: the caller closes it.
// Returns the document's first element, which lives as long as `document`.
const TiXmlElement* parseXml(const MemFile& file, TiXmlDocument& document);

// The elements nested deeper than this are refused before parsing: the parser and the tree
// it builds recurse once per level.
inline constexpr int maxXmlDepth = 256;

// NUL bytes put after the text for the parser, well past its longest look-ahead.
inline constexpr std::size_t xmlTextPadding = 32;

// An attribute read as a number the way atof reads it; `fallback` when it is absent.
float xmlNumber(const TiXmlElement& element, const char* name, float fallback);

// The colour of an element's "r", "g", "b", "a" attributes; each absent one reads as 1.
ColorF xmlColour(const TiXmlElement& element);
