#pragma once
// The reader of the staging description that a plug-in description carries.
#include <functional>
#include <string>
#include <vector>

namespace plover {

class ConversionState;

//! Fills the stores, selectors, texts and tables of the state from the staging element (XML
//! text, tags included). Throws qorv::QorvException when the text cannot be parsed or the walk
//! fails; a text that does not parse leaves the state untouched.
void readFilDescription(ConversionState &state, const std::wstring &staging);

//! Called with an element's name just before its handler runs; whatever it throws ends the walk
//! as any failure of a handler would. Tests use it to make the walk fail.
typedef std::function<void(const std::wstring &element)> ElementProbe;

//! readFilDescription with a probe.
void readFilDescription(ConversionState &state, const std::wstring &staging,
                        const ElementProbe &probe);

//! Files a pose: the user-language name points to the English name (a repeated name takes the
//! newer one), and the English name's template for the key's letter is the text, every line
//! trimmed (a repeated letter takes the newer one).
void registerPose(ConversionState &state, std::wstring japaneseName, std::wstring englishName,
                  std::wstring text, std::wstring characterKey);

//! Files a tag unless its user-language name or its English name is taken already.
void registerTag(ConversionState &state, std::wstring japaneseName, std::wstring englishName,
                 std::wstring text);

//! The names of the elements the reader knows, in the order of its element table.
std::vector<std::wstring> descriptionElementNames();

} // namespace plover
