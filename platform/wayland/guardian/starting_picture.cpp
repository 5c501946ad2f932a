// The chain of picture sources, tried in order until every output has a picture.
#include "platform/wayland/guardian/starting_picture.h"

#include <algorithm>

namespace platform {

namespace {

// The host's pictures come as 0x00RRGGBB: an area of them put in the screen's order.
void InScreenOrder(SharedScreen& screen, const Rect& area) {
    if (screen.Order() == SharedScreen::PixelOrder::Xrgb) return;
    for (int y = area.top; y < area.bottom; ++y) {
        uint32_t* row = screen.Row(y);
        for (int x = area.left; x < area.right; ++x) row[x] = screen.FromXrgb(row[x]);
    }
}

const char* ProtocolName(CopyProtocol protocol) {
    return protocol == CopyProtocol::ImageCopy ? "ext-image-copy-capture-v1" : "wlr-screencopy";
}

// The copy protocols the choice tries, in order.
std::vector<CopyProtocol> CopiesTried(CaptureChoice capture) {
    switch (capture) {
        case CaptureChoice::Auto: return {CopyProtocol::ImageCopy, CopyProtocol::Screencopy};
        case CaptureChoice::Ext: return {CopyProtocol::ImageCopy};
        case CaptureChoice::Wlr: return {CopyProtocol::Screencopy};
        case CaptureChoice::Portal:
        case CaptureChoice::None: break;
    }
    return {};
}

}  // namespace

bool TakeStartingPicture(WaylandConnection& connection, const std::vector<OutputArea>& outputs,
                         WaylandPictureSources& sources, SharedScreen& screen, std::vector<std::string>& tell,
                         std::string& error) {
    std::vector<bool> copied(outputs.size(), false);
    std::string reason;
    bool offered = false;
    for (CopyProtocol protocol : CopiesTried(sources.capture)) {
        if (!Offers(connection.Globals(), protocol)) continue;
        offered = true;
        if (!CaptureOutputs(connection, protocol, outputs, screen, copied, error)) return false;
    }
    bool any = std::find(copied.begin(), copied.end(), true) != copied.end();
    if (sources.capture == CaptureChoice::None) {
        reason = "--capture none";
    } else if (!any && (sources.capture == CaptureChoice::Ext || sources.capture == CaptureChoice::Wlr)) {
        CopyProtocol protocol = CopiesTried(sources.capture).front();
        reason = std::string(sources.capture == CaptureChoice::Ext ? "--capture ext" : "--capture wlr") + ": " +
                 (offered ? std::string("the copy with ") + ProtocolName(protocol) + " failed"
                          : std::string("the Wayland display offers no ") + ProtocolName(protocol));
    } else if (!any) {
        reason = offered ? "the Wayland display copied no output"
                         : "the Wayland display offers no screen copy (ext-image-copy-capture-v1 or wlr-screencopy)";
        if (sources.capture == CaptureChoice::Portal) reason = "--capture portal: no desktop portal step is built in";
        if (sources.portal) {
            std::string why;
            if (sources.portal(screen.Width(), screen.Height(), screen.Row(0), static_cast<std::size_t>(screen.Width()),
                               why)) {
                InScreenOrder(screen, {0, 0, screen.Width(), screen.Height()});
                return true;
            }
            reason = (sources.capture == CaptureChoice::Portal ? "--capture portal: " : reason + ", and ") + why;
        }
    }
    std::string without;  // the outputs left without a copy, when some have one
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (copied[i]) continue;
        if (any) without += (without.empty() ? "" : ", ") + outputs[i].output->Name();
        Rect area = outputs[i].area.Intersect({0, 0, screen.Width(), screen.Height()});
        if (sources.standIn == nullptr || area.Empty()) continue;
        sources.standIn->Draw(area.Width(), area.Height(), screen.Row(area.top) + area.left,
                              static_cast<std::size_t>(screen.Width()));
        InScreenOrder(screen, area);
    }
    if (sources.standIn == nullptr || (any && without.empty())) return true;
    std::string fault = sources.standIn->Fault();
    if (!fault.empty()) tell.push_back(fault);
    if (any) reason = (reason.empty() ? "" : reason + ": ") + without + " could not be copied";
    tell.push_back(reason + ": the saver starts " + (any ? "there " : "") + "on " + sources.standIn->Name());
    sources.standIn.reset();
    return true;
}

}  // namespace platform
