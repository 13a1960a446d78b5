/*
 * Builds the "Motion matching" window afresh each frame from the records of the demo's recorder.
 * Draw first lets the user change the playback settings, the live stick and the trajectory switch,
 * then works out which frame is shown and looks up that frame's record and the search in effect
 * there. The helpers above it name clips and plot the slot weights. The panel keeps no state of
 * its own: pausing and the inspected frame live in the caller's Playback.
 */
#include "apps/viewer/SearchPanel.h"

#include <algorithm>
#include <string>

#include <imgui.h>


namespace orvoviewer
{

namespace
{
// Slot colours of the weights plot: distinct hues, slot 0 first.
constexpr ImU32 k_slotColours[] = {IM_COL32(230, 120, 40, 255), IM_COL32(70, 150, 230, 255),
                                   IM_COL32(90, 200, 110, 255), IM_COL32(220, 80, 160, 255),
                                   IM_COL32(230, 210, 70, 255),  IM_COL32(150, 110, 230, 255),
                                   IM_COL32(80, 210, 210, 255),  IM_COL32(200, 200, 200, 255)};

// An id outside the list still gets a readable name: with three names, 2 gives the third one, 3
// gives "clip 3" and -1 gives "clip -1".
std::string ClipName(const DemoMode& a_demo, int a_clip)
{
    const std::vector<std::string>& names = a_demo.Run().ClipNames();
    return a_clip >= 0 && static_cast<std::size_t>(a_clip) < names.size() ? names[static_cast<std::size_t>(a_clip)]
                                                                           : "clip " + std::to_string(a_clip);
}

void PoseLine(const DemoMode& a_demo, const char* a_label, const PoseRef& a_pose)
{
    // The string from ClipName is a temporary that lives until the end of this statement, so its
    // c_str is valid while Text formats it.
    ImGui::Text("%-8s pose %6d  %-22s %6.3f s", a_label, a_pose.poseId, ClipName(a_demo, a_pose.clipId).c_str(),
                a_pose.time);
}

// Stacked slot weights, one column per recorded frame, normalised per frame.
void SlotWeights(const std::deque<FrameRecord>& a_frames, int a_shownFrame)
{
    const ImVec2 size(ImGui::GetContentRegionAvail().x, 70.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(30, 30, 36, 255));
    const std::size_t n = a_frames.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::vector<float>& w = a_frames[i].slotWeights;
        float total = 0.0f;
        for (const float v : w)
        {
            total += std::max(0.0f, v);
        }
        const float x0 = origin.x + size.x * static_cast<float>(i) / static_cast<float>(n);
        const float x1 = origin.x + size.x * static_cast<float>(i + 1) / static_cast<float>(n);
        float y = origin.y + size.y;
        for (std::size_t s = 0; s < w.size() && total > 0.0f; ++s)
        {
            // Weights 0.6 and 0.2 total 0.8 and give bars of 52.5 and 17.5 of the 70 pixels,
            // stacked upwards from the bottom. Negative weights count as zero in both the total
            // and the bars, and a zero total ends the loop before this division.
            const float h = size.y * std::max(0.0f, w[s]) / total;
            // With more frames than pixels a column would be thinner than a pixel, so it is
            // widened to one. The colours repeat after eight slots: slot 8 takes that of slot 0.
            draw->AddRectFilled(ImVec2(x0, y - h), ImVec2(std::max(x1, x0 + 1.0f), y),
                                k_slotColours[s % std::size(k_slotColours)]);
            y -= h;
        }
        if (a_frames[i].frame == a_shownFrame)
        {
            draw->AddLine(ImVec2(x0, origin.y), ImVec2(x0, origin.y + size.y), IM_COL32(255, 255, 255, 255), 2.0f);
        }
    }
    // Draw-list calls do not move ImGui's layout cursor, so this reserves the plot's area for what
    // follows.
    ImGui::Dummy(size);
}
}  // namespace

void SearchPanel::Draw(DemoMode& a_demo, Playback& a_playback, bool& a_showTrajectories)
{
    // On the right, so the followed character in the middle stays in view.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The pivot (1, 0) makes this the position of the window's top right corner: on a 1280 by 720
    // display the window starts 470 wide and 700 high, with its right edge at 1270.
    ImGui::SetNextWindowPos(ImVec2(display.x - 10.0f, 10.0f), ImGuiCond_FirstUseEver, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(PanelWidth(display.x), display.y - 20.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Motion matching"))
    {
        // End has to follow Begin even when Begin returns false, as for a collapsed window.
        ImGui::End();
        return;
    }
    const SearchRecorder& recorder = a_demo.Recorder();
    const std::deque<FrameRecord>& frames = recorder.Frames();

    // Playback.
    ImGui::Checkbox("Pause (P)", &a_playback.paused);
    ImGui::SameLine();
    if (ImGui::Button("Step one frame (N)"))
    {
        a_playback.paused = true;
        a_playback.stepOnce = true;
    }
    ImGui::SameLine();
    // Checkbox needs a bool to write to, so it gets a copy and the demo is told when a click
    // changes it.
    bool live = a_demo.LiveStick();
    if (ImGui::Checkbox("Live stick (L)", &live))
    {
        a_demo.SetLiveStick(live);
    }
    ImGui::SliderFloat("Speed", &a_playback.speed, 0.05f, 1.0f, "%.2fx");
    ImGui::Checkbox("Trajectories and feet in the world", &a_showTrajectories);

    // Timeline scrubber over the recorded seconds: picking a frame pauses on it.
    if (!frames.empty())
    {
        int shown = a_playback.inspectFrame >= 0 ? a_playback.inspectFrame : frames.back().frame;
        // Old records get dropped, so an inspected frame may be gone: with frames 100 to 700 kept,
        // frame 80 puts the slider at 100.
        shown = std::clamp(shown, frames.front().frame, frames.back().frame);
        char label[64];
        const auto it = std::find_if(frames.begin(), frames.end(), [&](const FrameRecord& a_f) { return a_f.frame == shown; });
        // The doubled percent sign leaves a "%d" for the slider to fill in, while the time is
        // printed now: 12.5 s gives "frame %d  (12.50 s)".
        std::snprintf(label, sizeof(label), "frame %%d  (%.2f s)", it != frames.end() ? it->time : 0.0);
        if (ImGui::SliderInt("Timeline", &shown, frames.front().frame, frames.back().frame, label))
        {
            a_playback.paused = true;
            // Picking the newest frame stores -1, which makes the panel follow the newest again;
            // playback stays paused.
            a_playback.inspectFrame = shown == frames.back().frame ? -1 : shown;
        }
    }
    // Read again here because the slider may just have changed inspectFrame.
    const int shownFrame = a_playback.inspectFrame >= 0 ? a_playback.inspectFrame
                           : frames.empty()          ? 0
                                                     : frames.back().frame;
    const auto frameIt =
        std::find_if(frames.begin(), frames.end(), [&](const FrameRecord& a_f) { return a_f.frame == shownFrame; });

    ImGui::Separator();
    if (frameIt != frames.end())
    {
        ImGui::Text("Frame %d at %.2f s%s   searches so far %d", frameIt->frame, frameIt->time,
                    frameIt->idle ? "   idle" : "", frameIt->searches);
        PoseLine(a_demo, "current", frameIt->current);
        PoseLine(a_demo, "chosen", frameIt->chosen);
        ImGui::Text("feet     left %s   right %s", frameIt->leftPlanted ? "planted" : "-",
                    frameIt->rightPlanted ? "planted" : "-");
    }

    ImGui::Separator();
    // The search may be older than the shown frame: with searches at frames 40 and 50, frame 47
    // shows the one from 40.
    if (const SearchRecord* search = recorder.SearchAt(shownFrame))
    {
        ImGui::Text("Search at frame %d (%.2f s)  %s", search->frame, search->time,
                    search->taken ? "- switched to the winner" : "- kept the running pose");
        PoseLine(a_demo, "from", search->current);
        PoseLine(a_demo, "winner", search->winner.pose);
        // The total includes the favour factor, so it need not be the sum of the two terms: 0.3 +
        // 0.2 at a favour of 0.8 makes 0.4.
        ImGui::Text("winner cost %.4f = pose %.4f + trajectory %.4f (x favour)", search->winner.total,
                    search->winner.poseCost, search->winner.trajectoryCost);
        ImGui::Text("required tags %s   calibration \"%s\"", search->requiredTags.c_str(),
                    search->calibration.c_str());
        ImGui::Text("favour tags %s", search->favourTags.c_str());
        // Unlike End, EndTable may be called only when BeginTable returned true.
        if (ImGui::BeginTable("candidates", 6, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit))
        {
            for (const char* heading : {"#", "pose", "clip", "time", "pose cost", "traj cost"})
            {
                ImGui::TableSetupColumn(heading);
            }
            ImGui::TableHeadersRow();
            for (std::size_t i = 0; i < search->top.size(); ++i)
            {
                const Candidate& c = search->top[i];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%zu", i + 1);
                ImGui::TableNextColumn();
                ImGui::Text("%d", c.pose.poseId);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(ClipName(a_demo, c.pose.clipId).c_str());
                ImGui::TableNextColumn();
                ImGui::Text("%.3f", c.pose.time);
                ImGui::TableNextColumn();
                ImGui::Text("%.4f", c.poseCost);
                ImGui::TableNextColumn();
                ImGui::Text("%.4f", c.trajectoryCost);
            }
            ImGui::EndTable();
        }
    }
    else
    {
        ImGui::TextUnformatted("No search recorded yet.");
    }

    ImGui::Separator();
    ImGui::Text("Slot weights over the last %.0f s", frames.empty() ? 0.0 : frames.back().time - frames.front().time);
    SlotWeights(frames, shownFrame);

    ImGui::Separator();
    ImGui::TextColored(ImVec4(0.20f, 0.85f, 0.95f, 1), "cyan: desired trajectory");
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(0.95f, 0.30f, 0.85f, 1), "magenta: winner's trajectory");
    ImGui::TextColored(ImVec4(0.35f, 0.55f, 1.0f, 1), "blue: left foot steps");
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.35f, 1), "red: right foot steps (rings: planted now)");
    ImGui::End();
}

}  // namespace orvoviewer
