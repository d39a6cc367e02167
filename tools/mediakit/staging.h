// Writing a folder whole. The new contents are laid out in a staging folder
// beside the target, on the same file system, and put in place by one
// rename: a run stopped at any moment (a signal, a kill, a power cut after
// the flush) leaves the target as it was or complete, never a mix. What a
// stopped run leaves beside the target is named for what it is and cleaned
// up by the next run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A staging folder of this run: "<target>.<tool>-unfinished.XXXXXX". While
// the run lives it holds a lock on the folder, so that another run does not
// take it for a leftover.
struct StagingFolder {
    std::filesystem::path path;
    std::string tool;
    int lock = -1;
    // Once the new contents are in place: why not all of the former ones
    // could be removed (the next run removes what is left).
    std::string leftBehind;
};

// The target as a run is to use it: made absolute and without "." or ".."
// components or a trailing separator. Empty, with the reason in error, for
// a target with no name of its own (a root, ".", "..").
std::filesystem::path TargetPath(const std::filesystem::path& given, std::string& error);

// Whether one path is the other or lies below it, once both are resolved
// (links on the way followed, missing ends taken as written).
bool IsSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Removes what stopped runs of tool left beside target: staging folders no
// live run holds and replaced contents. Should a stopped replacement have
// left the target missing, its former contents are put back first. Each
// path removed or restored goes to done; an error names what could not be.
std::string CleanLeftovers(const std::filesystem::path& target, std::string_view tool,
                           std::vector<std::string>& done);

// Makes a new staging folder beside target, held by this run.
std::string MakeStaging(const std::filesystem::path& target, std::string_view tool, StagingFolder& staging);

// Puts the staging folder in place of target. Without replace, by a rename
// that takes a missing or empty target only (a target that has filled
// meanwhile stays as it is). With replace, a target that exists (a folder)
// is exchanged with it in one step, and its former contents removed; where
// the file system has no exchange, the target is moved aside and the
// staging folder renamed after it, and a run stopped between the two leaves
// the target to CleanLeftovers. On an error the target is as it was.
std::string PutInPlace(StagingFolder& staging, const std::filesystem::path& target, bool replace);

// Removes the staging folder and lets go of it.
void DropStaging(StagingFolder& staging);

// Makes a file or folder's contents durable before a rename relies on them.
void FlushToDisk(const std::filesystem::path& path);

// Removes a file, or a folder with all it holds, without following a link
// and without crossing into another file system: a mount point found below
// it is left as it is, with what leads to it, and named in the error.
std::string RemoveTree(const std::filesystem::path& path);

// The first mount point at or below folder (folder itself counts when it is
// the root of a mount), links not followed; empty when there is none or no
// folder. A set is never laid out over one: replacing it would delete
// another file system's files, and a rename cannot cross it.
std::filesystem::path FindMountPoint(const std::filesystem::path& folder, std::string& error);

// Stop requests: the interrupt, termination and hang-up signals set a flag
// that long work polls instead of ending the process half-way. The program
// raises the signal again at its end (RaiseStopSignal) so that its caller
// sees how it ended.
void CatchStopSignals();
int StopSignal();  // 0 while no stop was requested
void RequestStop(int signal);
void RaiseStopSignal();
