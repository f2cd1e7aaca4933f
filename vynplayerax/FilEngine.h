#pragma once
// FilEngine: the control's FIL plug-ins and its conversion of FIL scripts. The plug-ins are
// found under two local roots only; a downloaded script can pick among them by name or send a
// segment to a network converter, nothing more. Segments follow the control's older directive
// rules, and nested results are converted in memory. UI thread only: with exchanges deferred,
// a segment for a network converter stops the conversion without a word, the window has the
// converter answer on a thread of its own (ConverterExchange) and converts again with the
// answer known; what the answer brings (a box, say) is shown then, on the UI thread.
#include <memory>
#include <string>
#include <vector>

#include "frontend/core/Fil.h"
#include "frontend/core/FilSegment.h"
#include "vynplayerax/ConverterExchange.h"

namespace vynplayerax {

class FilEngine {
public:
    FilEngine();
    //! Unloads every plug-in.
    virtual ~FilEngine();
    FilEngine(const FilEngine &) = delete;
    FilEngine &operator=(const FilEngine &) = delete;

    //! Loads the plug-ins of <root>/plugins/filter/* for both roots (folders sorted, linked
    //! folders not followed) and tells the user when nothing could be listed or no folder
    //! counted. False when neither root could be listed.
    bool SearchPlugins(const std::wstring &firstRoot, const std::wstring &secondRoot);
    //! Loads every "*.fil" (any case) of one folder in name order; true when the folder counts:
    //! it has descriptions and every one of them gave a usable plug-in. A library that cannot
    //! be loaded is reported and costs only its folder.
    bool LoadPluginsInFolder(const std::wstring &folder);
    //! The first plug-in whose name is exactly `name`; null when none or for an empty name.
    qorvpl::Fil *FindFil(const std::wstring &name) const;
    int Count() const { return static_cast<int>(m_fils.size()); }
    //! Unloads every plug-in and empties the list.
    void FreeAll();

    //! With `defer`, a network segment whose answer is not known yet is left for the caller
    //! (PendingExchange); without (the default), its exchange runs on the calling thread.
    void SetDeferExchanges(bool defer) { m_deferExchanges = defer; }
    //! The exchange the last conversion stopped at, or null when it did not stop for one.
    const ConverterRequest *PendingExchange() const {
        return m_pending.address.empty() ? nullptr : &m_pending;
    }
    //! Records what a converter answered `request`: later conversions use it.
    void AddAnswer(const ConverterRequest &request, const ConverterAnswer &answer);

    //! Converts the FIL script in the file `path` (UTF-8) segment by segment into `output`,
    //! appending; `base` becomes the folder (or address) of the last converter used. False on
    //! the first failure, which is shown unless it is the depth limit; `output` keeps what was
    //! converted before it. Throws Exception when the file cannot be opened.
    bool ConvertFilScript(const std::wstring &path, int depth, int depthLimit, std::wstring &output,
                          std::wstring &base);
    //! The segments of the FIL script in a UTF-8 file. Throws Exception when it cannot be
    //! opened.
    static std::vector<qorvpl::FilSegment> ParseFilScript(const std::wstring &path);
    //! The segments of a FIL text: lines keep their line feeds; a directive is tested with every
    //! blank removed, and a name or address without its closing quote runs to the line's end.
    static std::vector<qorvpl::FilSegment> ParseFilText(const std::wstring &text);

private:
    bool ConvertSegments(const std::vector<qorvpl::FilSegment> &segments, int depth, int depthLimit,
                         std::wstring &output, std::wstring &base);
    //! One segment through its converter; false (shown) when it cannot be converted.
    bool ConvertSegment(const qorvpl::FilSegment &segment, std::wstring &result,
                        std::wstring &base);
    //! The answer to a network segment; false (the request now pending) when it is not known
    //! and exchanges are deferred.
    bool AnswerFor(const ConverterRequest &request, ConverterAnswer &answer);
    //! A network segment's answer: shown when it is a failure; a converter that could not be
    //! reached throws TransportFailure.
    bool UseAnswer(const ConverterAnswer &answer, const std::wstring &address, std::wstring &result,
                   std::wstring &base);

    std::vector<std::unique_ptr<qorvpl::Fil>> m_fils;
    bool m_deferExchanges = false;
    ConverterRequest m_pending;
    std::vector<std::pair<ConverterRequest, ConverterAnswer>> m_answers;
};

} // namespace vynplayerax
