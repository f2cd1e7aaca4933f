#pragma once
// The hostile documents every XML reader of ours is held to, and how each is refused: written
// by hand, shared by the readers' tests (engine, converter, player program), so that one table
// holds all of them to the same rules. Several hide what they hold from any reading of the
// bytes but the XML library's own (a comment that "<!-->" does not end, an encoding named late
// in the declaration): only a reader that takes the library's word refuses them.
#include <algorithm>
#include <string>
#include <vector>

#include "ChildCost.h"
#include "foundation/xml/XmlBounds.h"

namespace qorvtest {

struct XmlBoundsCase {
    const char *name;
    std::string document;
    //! The words of the refusal's line after "NAME:LINE: the document ".
    std::string why;
    unsigned long line;
    //! The case stands on the encoding its declaration names: a reader of wide text (the
    //! converter's staging) has no bytes to read it in.
    bool encoded = false;
    //! MiB of one value the XML library reads whole before it hands the value over (and the
    //! reader can refuse it): its reading costs the library's time.
    double wholeValueMiB = 0;
};

//! Processor time the refusal of `c` may take: a refusal's, and the library's reading of a
//! value it reads whole (about 0.3 s a MiB for an attribute value), with room.
inline double RefusalSeconds(const XmlBoundsCase &c) {
    return RefusalSeconds() * (1 + 8 * c.wholeValueMiB);
}

//! The document without its XML declaration, its line end kept, for a reader that puts its own
//! declaration before the text.
inline std::string WithoutDeclaration(const std::string &document) {
    if (document.compare(0, 5, "<?xml") != 0) {
        return document;
    }
    const std::size_t end = document.find("?>");
    return end == std::string::npos ? document : document.substr(end + 2);
}

//! Ten entities of ten references each, the last used in the root `root`'s text; `hiding`
//! comes first in the document type.
inline std::string EntityBomb(const std::string &root, const std::string &hiding = "") {
    std::string subset = hiding + "<!ENTITY l0 'lol'>\n";
    for (int level = 1; level <= 10; ++level) {
        subset += "<!ENTITY l" + std::to_string(level) + " '";
        for (int i = 0; i < 10; ++i) {
            subset += "&l" + std::to_string(level - 1) + ";";
        }
        subset += "'>\n";
    }
    return "<?xml version='1.0'?>\n<!DOCTYPE " + root + " [\n" + subset + "]>\n<" + root +
           ">&l10;</" + root + ">\n";
}

//! The cases, for documents whose root element is `root`, for a reader with `bounds`: each is
//! refused before anything of it is expanded or copied.
inline std::vector<XmlBoundsCase> XmlBoundsCases(const std::string &root,
                                                 const qorv::XmlBounds &bounds) {
    const std::size_t valueBound = bounds.maxValue;
    std::vector<XmlBoundsCase> cases;
    const std::string open = "<" + root + ">";
    const std::string close = "</" + root + ">";
    cases.push_back({"entity bomb", EntityBomb(root),
                     "declares the entity 'l0' (our formats declare no entities)", 3});
    // One 64 KiB entity used 9,000 times in an attribute: 590 MB if expanded.
    std::string many;
    for (int i = 0; i < 9000; ++i) {
        many += "&big;";
    }
    cases.push_back({"big entity used many times",
                     "<!DOCTYPE " + root + " [<!ENTITY big '" + std::string(65536, 'x') +
                         "'>]>\n<" + root + " Name='" + many + "'/>",
                     "declares the entity 'big' (our formats declare no entities)", 1});
    cases.push_back({"entity in text",
                     "<?xml version='1.0'?>\n<!DOCTYPE " + root +
                         " [\n<!ENTITY who \"World\">\n]>\n" + open + "Hello &who;!" + close,
                     "declares the entity 'who' (our formats declare no entities)", 3});
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<g>";
    }
    cases.push_back({"nesting 100,000 deep", open + "\n" + deep,
                     "nests elements deeper than " + std::to_string(bounds.maxDepth), 2});
    cases.push_back({"attribute past the bound",
                     open + "\n<e v='" + std::string(valueBound + 1024, 'v') + "'/>" + close,
                     "holds an attribute value longer than ", 2, false,
                     (valueBound + 1024) / 1048576.0});
    // A text comes over in pieces of at most a MiB.
    cases.push_back({"text past the bound",
                     open + "\n\n" + std::string(valueBound + 1024, 't') + close,
                     "holds a text longer than ", 3, false,
                     std::min<double>(1, (valueBound + 1024) / 1048576.0)});
    // Four pieces of a little over a quarter of the bound each, joined by what ends no text: an
    // empty CDATA section, a comment, a processing instruction. A reader joins them into one
    // text past the bound.
    const std::string quarter(valueBound / 4 + 1024, 'q');
    for (const char *join : {"<![CDATA[]]>", "<!---->", "<?p?>"}) {
        cases.push_back(
            {join[1] == '!' && join[2] == '[' ? "text joined by empty CDATA sections"
             : join[1] == '!'                 ? "text joined by comments"
                                              : "text joined by processing instructions",
             open + "\n" + quarter + join + quarter + join + quarter + join + quarter + close,
             "holds a text longer than ", 2, false,
             std::min<double>(1, (valueBound + 4096) / 1048576.0)});
    }
    cases.push_back(
        {"external entity",
         "<!DOCTYPE " + root + " [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" + open + "&e;" + close,
         "declares the entity 'e' (our formats declare no entities)", 1});
    cases.push_back({"parameter entity",
                     "<!DOCTYPE " + root +
                         " [\n\n<!ENTITY % p SYSTEM 'http://127.0.0.1:9/p'>\n%p;]>" + open + close,
                     "declares the parameter entity 'p' (our formats declare no entities)", 3});
    return cases;
}

} // namespace qorvtest
