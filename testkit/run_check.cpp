/*
 * Runs one motion file through the reader, the point count, the merge (resample_path) and the
 * whole command under a CheckedHeap, and returns each broken property as a line of text.
 * check_whole_run reads the file directly, and check_pieces checks the tracks, the count and the
 * merge, keeping them in Pieces. check_clean_run then runs the command in a SubstituteHost with
 * every allocation granted. check_refused_run reruns it once for each allocation that
 * choose_refusals picks. Every step shares the heap's running request count and its list of
 * request sizes. Offsets such as reader_requests and merge_first index that list, so the read must
 * come first, then the count, the merge and the runs.
 */
#include "testkit/run_check.h"

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include "motion/motion_reader.h"
#include "path/curve_output.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "platform/text_stream.h"
#include "shell/shell.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"

namespace {

std::string text_of(long long value) {
    return std::to_string(value);
}

bool read_direct(const char *path, MotionTracks *tracks) {
    // The unique_ptr deletes the stream on the failed open as well as after the read.
    std::unique_ptr<TextStream> stream(new TextStream);
    if (!text_stream_open(stream.get(), path)) {
        return false;
    }
    *tracks = read_motion_file(stream.get());
    text_stream_close(stream.get());
    return true;
}

// The tracks the reader returned, while the heap holds their arrays and
// `other_blocks` more. `stored` tells whether any key array was handed out
// during the read.
void check_tracks(const MotionTracks &tracks, const CheckedHeap &heap, size_t other_blocks,
                  bool stored, const std::string &label, std::string *findings) {
    // The count of non-null key arrays, compared at the end with the blocks the heap holds.
    size_t arrays = 0;
    for (int c = 0; c < 3; c++) {
        const ChannelTrack &track = tracks.tracks[c];
        std::string where = label + ": channel " + text_of(c) + ": ";
        if (track.count < 0) {
            *findings += where + "count " + text_of(track.count) + "\n";
            continue;
        }
        // A count of 0 must come with a null array, and any other count with an array.
        if ((track.count == 0) != (track.keys == nullptr)) {
            *findings += where + "count " + text_of(track.count) + " with " +
                         (track.keys == nullptr ? "no array" : "an array") + "\n";
            continue;
        }
        if (track.keys == nullptr) {
            continue;
        }
        arrays++;
        auto block = heap.live.find(track.keys);
        // The array must be a live block of exactly count keys, not a larger block or a pointer
        // into one.
        if (block == heap.live.end() || block->second != size_t(track.count) * sizeof(MotionKey)) {
            *findings +=
                where + "the key array is not a held block of " + text_of(track.count) + " keys\n";
            continue;
        }
        for (int other = 0; other < c; other++) {
            if (tracks.tracks[other].keys == track.keys) {
                *findings += where + "shares its array with channel " + text_of(other) + "\n";
            }
        }
        for (int32_t i = 0; i < track.count; i++) {
            const MotionKey &key = track.keys[i];
            // The loop stops at the first bad key, so a channel adds at most one such line.
            if (checked_heap_unwritten(key.value) || checked_heap_unwritten(key.time)) {
                *findings += where + "key " + text_of(i) + " was never written\n";
                break;
            }
            if (!isnan(tracks.startTime) && key.time < tracks.startTime) {
                *findings += where + "key " + text_of(i) + " is earlier than startTime\n";
                break;
            }
        }
    }
    // Two channels sharing one block give arrays 2 against 1 live block, and a leaked scratch
    // block gives one too many, so either shows here.
    if (heap.live.size() != arrays + other_blocks) {
        *findings += label + ": " + text_of((long long)(heap.live.size() - other_blocks)) +
                     " blocks held for " + text_of((long long)arrays) + " key arrays\n";
    }
    // Comparing bits makes -0.0 a finding as well: with nothing stored the start time must be
    // +0.0.
    if (!stored && double_bits(tracks.startTime) != 0) {
        *findings += label + ": no key was stored but startTime is not 0.0\n";
    }
}

// The command's run in the substitute host, with `path` as the answer.
int run_command(const char *path, SubstituteHost *host) {
    SubstituteScript script;
    script.answer = path;
    // The host is reset with a script whose answer is the path before the command is run.
    substitute_host_reset(host, script);
    return substitute_host_run(host, activate_command, 0);
}

// What the host must have received: the points of `path` and one curve
// through them in one edit when `emitted`, no edit at all otherwise.
void check_host(const SubstituteHost &host, int result, bool emitted, const PathPoint *path,
                int32_t count, const std::string &label, std::string *findings) {
    std::string where = label + ": ";
    if (result != AFUNC_OK) {
        *findings += where + "result " + text_of(result) + "\n";
    }
    if (!host.messages.empty()) {
        *findings += where + "a message was shown: " + host.messages[0] + "\n";
    }
    if (!host.faults.empty()) {
        *findings += where + "the host saw " + host.faults[0] + " (" +
                     text_of((long long)host.faults.size()) + " faults)\n";
    }
    if (!emitted) {
        // With no path to add, any begun edit, added point or curve call is a finding.
        if (host.edits_begun != 0 || !host.points.empty() || host.curve_calls != 0) {
            *findings += where + "the model was edited though there is no path to add\n";
        }
        return;
    }
    if (host.edits_begun != 1 || host.edits_done != 1) {
        *findings += where + text_of(host.edits_begun) + " edits begun and " +
                     text_of(host.edits_done) + " done, not one each\n";
    }
    if (host.points.size() != size_t(count)) {
        *findings += where + text_of((long long)host.points.size()) +
                     " points added for a path of " + text_of(count) + "\n";
        // The per-point comparison below indexes both arrays by count, so a size mismatch returns
        // first.
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        const double *xyz = host.points[size_t(i)].xyz;
        // Comparing by bits also catches -0.0 against 0.0 and differing NaNs.
        if (double_bits(xyz[0]) != double_bits(path[i].x) ||
            double_bits(xyz[1]) != double_bits(path[i].y) ||
            double_bits(xyz[2]) != double_bits(path[i].z)) {
            *findings += where + "point " + text_of(i) + " differs from the path\n";
            break;
        }
    }
    if (host.curve_calls != 1 || host.curve_count != count) {
        *findings += where + text_of(host.curve_calls) + " curves, the last of " +
                     text_of(host.curve_count) + " points, for a path of " + text_of(count) + "\n";
        // With the wrong number of curve calls or points, the ids cannot be matched, so the check
        // stops here.
        return;
    }
    if (count > 0) {
        bool same = host.curve_ids.size() == size_t(count);
        for (int32_t i = 0; same && i < count; i++) {
            // The curve's ids must equal the added points' ids one for one, in path order.
            same = host.curve_ids[size_t(i)] == host.points[size_t(i)].id;
        }
        if (!same) {
            *findings += where + "the curve does not run through the points in path order\n";
        }
    }
}

// The reader's tracks, the count and the merge, each checked on its own.
struct Pieces {
    MotionTracks tracks;
    long long reader_requests; // heap requests of the read
    int64_t fast;              // the count
    bool direct_feasible;      // the direct count is quick enough to compare
    long long merge_first;     // index of the merge's first heap request
    // The merge's requests less one for the path block when the count is above 0: 3 requests for
    // 10 points leave 2.
    long long merge_scratch;   // scratch blocks that the merge's count asked for
    int made;                  // resample_path's result
    PathPoint *points;
    int32_t count;
};

// Checks the tracks that were just read (the heap holds nothing else), then
// counts and merges them. The tracks and the path stay held in `p`.
void check_pieces(CheckedHeap &heap, const RunCheckOptions &options, Pieces *p, RunOutcome *out,
                  std::string *findings) {
    const MotionTracks &tracks = p->tracks;
    // The heap was installed just before the read, so its request count so far is the reader's
    // alone.
    p->reader_requests = heap.requests;
    // Any granted block means a key array was stored, so the start time may be other than 0.0.
    check_tracks(tracks, heap, 0, heap.granted > 0, "reader", findings);
    for (int c = 0; c < 3; c++) {
        const ChannelTrack &track = tracks.tracks[c];
        if (track.count > 0 && track.keys != nullptr) {
            // The keys are copied into the outcome because the tracks are released before the
            // caller reads it.
            out->keys[c].assign(track.keys, track.keys + track.count);
        }
    }
    out->start_time = tracks.startTime;
    size_t track_blocks = heap.live.size();

    // The count, fast and by its definition.
    p->fast = count_path_points(&tracks);
    long long scratch = heap.requests - p->reader_requests;
    // The count may ask for at most two scratch blocks and must release every one.
    if (scratch > 2 || heap.live.size() != track_blocks) {
        *findings += "count: " + text_of(scratch) + " scratch blocks asked for, " +
                     text_of((long long)(heap.live.size() - track_blocks)) + " still held\n";
    }
    int64_t c0 = tracks.tracks[0].count, c1 = tracks.tracks[1].count, c2 = tracks.tracks[2].count;
    // An estimate of the direct count's work: counts 100, 100 and 100 give 10000 + 20000 = 30000,
    // compared with the limit.
    p->direct_feasible = c0 * c1 + (c0 + c1) * c2 <= options.direct_count_limit;
    if (p->direct_feasible) {
        int64_t direct = count_path_points_direct(&tracks);
        if (direct != p->fast) {
            *findings +=
                "count: " + text_of(p->fast) + " points, by definition " + text_of(direct) + "\n";
        }
    }

    // The merge.
    p->merge_first = heap.requests;
    p->points = nullptr;
    // Starting at -1 shows a count that resample_path left unset.
    p->count = -1;
    p->made = resample_path(&tracks, &p->points, &p->count);
    long long merge_requests = heap.requests - p->merge_first;
    if (p->made) {
        if (p->count != p->fast || (p->count == 0) != (p->points == nullptr)) {
            *findings += "merge: a path of " + text_of(p->count) + " points for a count of " +
                         text_of(p->fast) + "\n";
        } else if (p->points != nullptr) {
            auto block = heap.live.find(p->points);
            if (block == heap.live.end() || block->second != size_t(p->count) * sizeof(PathPoint)) {
                *findings += "merge: the path is not a held block of its points\n";
            }
            for (int32_t i = 0; i < p->count; i++) {
                const PathPoint &point = p->points[i];
                if (checked_heap_unwritten(point.x) || checked_heap_unwritten(point.y) ||
                    checked_heap_unwritten(point.z)) {
                    *findings += "merge: point " + text_of(i) + " was never written\n";
                    break;
                }
            }
        }
    } else if (p->points != nullptr || p->count != 0 || p->fast == 0) {
        *findings += "merge: no path, yet a path array or a count came back\n";
    }
    // After the merge only the track blocks and the path block may be held.
    if (heap.live.size() != track_blocks + (p->points != nullptr ? 1 : 0)) {
        *findings += "merge: scratch blocks still held\n";
    }
    p->merge_scratch = merge_requests - (p->fast > 0 ? 1 : 0);
}

// The command on a file that cannot be opened: it shows its one message and
// makes nothing.
void check_unopenable_run(const char *path, const CheckedHeap &heap, SubstituteHost *host,
                          RunOutcome *out, std::string *findings) {
    out->result = run_command(path, host);
    if (out->result != AFUNC_OK || host->messages.size() != 1 ||
        host->messages[0] != "could not open file" || host->edits_begun != 0 ||
        heap.requests != 0) {
        *findings += "run: a file that cannot be opened must give the one message, result 0 "
                     "and nothing else\n";
    }
    out->host = *host;
}

// The whole command with every allocation granted. It must ask the heap for
// exactly what the reader and the merge asked for, and for the point ids.
// Returns the number of blocks the run asked for.
long long check_clean_run(const char *path, CheckedHeap &heap, const Pieces &pieces,
                          SubstituteHost *host, RunOutcome *out, std::string *findings) {
    // The first reader_requests sizes are the read's key arrays. The merge's run from merge_first
    // to the end, leaving out the count's own scratch asked for in check_pieces.
    out->key_arrays.assign(heap.sizes.begin(), heap.sizes.begin() + pieces.reader_requests);
    out->merge_blocks.assign(heap.sizes.begin() + pieces.merge_first, heap.sizes.end());
    if (pieces.made && pieces.count > 0) {
        // The run also asks for one block of point ids, one LWPntID per point, when there are
        // points.
        out->output_blocks.push_back(size_t(pieces.count) * sizeof(LWPntID));
    }
    std::vector<size_t> expected = out->key_arrays;
    expected.insert(expected.end(), out->merge_blocks.begin(), out->merge_blocks.end());
    expected.insert(expected.end(), out->output_blocks.begin(), out->output_blocks.end());
    size_t held = heap.live.size();
    long long run_first = heap.requests;
    size_t refused_before = heap.refused;
    out->result = run_command(path, host);
    std::vector<size_t> requests(heap.sizes.begin() + run_first, heap.sizes.end());
    out->refused = heap.refused - refused_before;
    // The sizes are compared as sequences, so the run must ask for the same blocks in the same
    // order.
    if (requests != expected) {
        *findings += "run: asked the heap for " + text_of((long long)requests.size()) +
                     " blocks where the reader, the merge and the output need " +
                     text_of((long long)expected.size()) + "\n";
    }
    check_host(*host, out->result, pieces.made != 0, pieces.points, pieces.count, "run", findings);
    if (heap.live.size() != held) {
        *findings +=
            "run: " + text_of((long long)(heap.live.size() - held)) + " blocks not released\n";
    }
    out->host = *host;
    return (long long)requests.size();
}

// The allocations to refuse, one run each, out of the `total` a run asks
// for: every one after the reader's (the count's scratch only when the
// direct count it falls back to is quick enough), then the reader's, spread
// evenly when options.fault_runs leaves room for fewer.
std::vector<long long> choose_refusals(const Pieces &pieces, long long total,
                                       const RunCheckOptions &options) {
    long long reader_requests = pieces.reader_requests;
    long long path_index = reader_requests + pieces.merge_scratch;
    std::vector<long long> chosen;
    // Indices are counted from the start of a run; every index after the reader's is taken, except
    // the count's scratch when the direct count is too slow.
    for (long long k = reader_requests; k < total; k++) {
        // Without its scratch the count falls back to the quadratic form.
        if (k >= path_index || pieces.direct_feasible) {
            chosen.push_back(k);
        }
    }
    long long reader_runs = reader_requests;
    if (options.fault_runs >= 0) {
        long long room = options.fault_runs - (long long)chosen.size();
        // A cap below the number already chosen leaves no reader runs, but the later indices are
        // all still run.
        reader_runs = room < 0 ? 0 : (room < reader_requests ? room : reader_requests);
    }
    for (long long j = 0; j < reader_runs; j++) {
        // The reader's indices are spread evenly: 10 requests over 4 runs give 0, 2, 5 and 7.
        chosen.push_back(j * reader_requests / reader_runs);
    }
    return chosen;
}

// The command with allocation `k` of `total` refused: one of the reader's
// key arrays, the count's scratch, the path or the point ids. The host must
// receive what the merge makes of what could still be read, or nothing.
void check_refused_run(const char *path, CheckedHeap &heap, const Pieces &pieces, long long k,
                       long long total, SubstituteHost *host, std::string *findings) {
    std::string label = "run with allocation " + text_of(k) + " of " + text_of(total) + " refused";
    bool emitted = false; // the path and the ids fail: no edit
    PathPoint *want = nullptr;
    int32_t want_count = 0;
    MotionTracks failed_tracks;
    // Allocations before reader_requests are the reader's key arrays.
    bool reader_failed = k < pieces.reader_requests;
    if (reader_failed) {
        // The path is what the merge makes of the tracks read with the
        // same allocation refused.
        size_t other_blocks = heap.live.size();
        long long granted = heap.granted;
        // fail_at is an absolute request number, so the run-relative index k is added to the
        // current count.
        heap.fail_at = heap.requests + k;
        read_direct(path, &failed_tracks);
        heap.fail_at = -1;
        // Blocks held before the read are passed on, so that only the failed read's arrays are
        // counted against it.
        check_tracks(failed_tracks, heap, other_blocks, heap.granted > granted, label + ": reader",
                     findings);
        emitted = resample_path(&failed_tracks, &want, &want_count) != 0;
    } else if (k < pieces.reader_requests + pieces.merge_scratch) {
        emitted = pieces.made != 0; // the count falls back to its direct form
        want = pieces.points;
        want_count = pieces.count;
    }
    size_t held_now = heap.live.size();
    // The same run-relative index is refused again, now within the whole command.
    heap.fail_at = heap.requests + k;
    int result = run_command(path, host);
    heap.fail_at = -1;
    check_host(*host, result, emitted, want, want_count, label, findings);
    if (heap.live.size() != held_now) {
        *findings += label + ": " + text_of((long long)(heap.live.size() - held_now)) +
                     " blocks not released\n";
    }
    if (reader_failed) {
        // Only the predicted path and tracks are this function's own; the pieces' are freed by the
        // caller.
        heap_free(want);
        release_motion_tracks(&failed_tracks);
    }
}

} // namespace

std::string check_host_received(const SubstituteHost &host, int result, bool emitted,
                                const PathPoint *path, int32_t count) {
    std::string findings;
    check_host(host, result, emitted, path, count, "run", &findings);
    return findings;
}

std::string check_whole_run(const char *path, const RunCheckOptions &options, RunOutcome *outcome) {
    RunOutcome local;
    // With no outcome given, a local one takes the results, and it is cleared either way.
    RunOutcome &out = outcome != nullptr ? *outcome : local;
    out = RunOutcome();

    CheckedHeap heap;
    // The block cap comes from the options; every check here runs under that heap.
    heap.cap = options.block_cap;
    checked_heap_install(&heap);
    std::string findings;
    std::unique_ptr<SubstituteHost> host(new SubstituteHost);

    // The reader on its own, then the count and the merge.
    Pieces pieces;
    out.opened = read_direct(path, &pieces.tracks);
    if (!out.opened) {
        check_unopenable_run(path, heap, host.get(), &out, &findings);
        // The heap's own findings are added after the ones gathered here.
        return findings + checked_heap_finish(&heap);
    }
    check_pieces(heap, options, &pieces, &out, &findings);

    long long total = check_clean_run(path, heap, pieces, host.get(), &out, &findings);
    // Each refused run adds one to the outcome's run count.
    for (long long k : choose_refusals(pieces, total, options)) {
        check_refused_run(path, heap, pieces, k, total, host.get(), &findings);
        out.fault_runs++;
    }

    // The pieces' path and tracks are kept held until every run is done.
    heap_free(pieces.points);
    release_motion_tracks(&pieces.tracks);
    return findings + checked_heap_finish(&heap);
}

std::string check_whole_run_bytes(const uint8_t *data, size_t size, const RunCheckOptions &options,
                                  RunOutcome *outcome) {
    // One memory file is made once and reused by every call, emptied each time before the bytes
    // are written.
    static int file = -1;
    if (file < 0) {
        file = memfd_create("skeilo-run-check", MFD_CLOEXEC);
        if (file < 0) {
            return "check: cannot make a memory file\n";
        }
    }
    if (ftruncate(file, 0) != 0) {
        return "check: cannot empty the memory file\n";
    }
    size_t written = 0;
    while (written < size) {
        ssize_t got = pwrite(file, data + written, size - written, off_t(written));
        // A return of 0 or below is a failure; the loop itself handles short writes.
        if (got <= 0) {
            return "check: cannot write the memory file\n";
        }
        written += size_t(got);
    }
    char path[64];
    // The reader opens files by name, so the memory file is reached through its /proc entry.
    snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    return check_whole_run(path, options, outcome);
}

std::string check_stream_run(TextStream *stream, const RunCheckOptions &options,
                             RunOutcome *outcome) {
    RunOutcome local;
    RunOutcome &out = outcome != nullptr ? *outcome : local;
    out = RunOutcome();
    // The stream is given already open, so there is no unopenable case to check.
    out.opened = true;

    CheckedHeap heap;
    heap.cap = options.block_cap;
    checked_heap_install(&heap);
    std::string findings;

    Pieces pieces;
    pieces.tracks = read_motion_file(stream);
    text_stream_close(stream);
    check_pieces(heap, options, &pieces, &out, &findings);

    std::unique_ptr<SubstituteHost> host(new SubstituteHost);
    substitute_host_reset(host.get(), SubstituteScript());
    // Instead of running the command, the curve is sent straight to the selected host.
    substitute_host_select(host.get());
    // Requests from here on are the curve output's, split off from the merge's below.
    long long output_first = heap.requests;
    if (pieces.made) {
        emit_path_curve(&host->command, pieces.points, pieces.count);
    }
    check_host(*host, AFUNC_OK, pieces.made != 0, pieces.points, pieces.count, "run", &findings);
    out.host = *host;
    out.key_arrays.assign(heap.sizes.begin(), heap.sizes.begin() + pieces.reader_requests);
    out.merge_blocks.assign(heap.sizes.begin() + pieces.merge_first,
                            heap.sizes.begin() + output_first);
    out.output_blocks.assign(heap.sizes.begin() + output_first, heap.sizes.end());
    out.refused = heap.refused;
    std::vector<size_t> ids;
    if (pieces.made && pieces.count > 0) {
        ids.push_back(size_t(pieces.count) * sizeof(LWPntID));
    }
    // The curve output may ask only for the one block of point ids, and nothing when no path has
    // points.
    if (out.output_blocks != ids) {
        findings += "run: the curve output asked the heap for other blocks than the point ids\n";
    }

    heap_free(pieces.points);
    release_motion_tracks(&pieces.tracks);
    return findings + checked_heap_finish(&heap);
}
