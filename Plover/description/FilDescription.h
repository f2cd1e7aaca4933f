#pragma once
// The reader of the staging description that a plug-in description carries.
#include <string>

namespace plover {

class ConversionState;

//! Fills the stores, selectors, texts and tables of the state from the staging element (XML
//! text, tags included). Throws qorv::QorvException when the text cannot be parsed.
void readFilDescription(ConversionState &state, std::wstring staging);

} // namespace plover
