/*
 * Binds each kind of shared data file to its reader, an optional preparation step and the pair of
 * messages that obtain() passes on. An open() leaves the handle null when the file is refused, so
 * callers test get() afterwards. Only the filterbank is changed after reading: its channels are
 * trimmed before the object is published, so the pooled copy is already in its final form.
 */
#include "front-end/features/front_end_shared_files.h"

#include <climits>

namespace {

const SharedFileKind WINDOW_KIND = {"Couldn't GetOrLock FVectorPool for window",
                                    "Couldn't ShareAndUnlock FVectorPool for window"};
const SharedFileKind FILTERBANK_KIND = {"Couldn't GetOrLock FilterbankPool", "Couldn't ShareAndUnlock FiltebankPool"};
const SharedFileKind TREE_KIND = {"Couldn't GetOrLock BinaryTree", "Couldn't ShareAndUnlock BinaryTreeRes"};
const SharedFileKind TRANSFORM_KIND = {"Couldn't GetOrLock TransformPool", "Couldn't ShareAndUnlock TransformPool"};

}  // namespace

void SharedWindow::open(FrontEnd *front_end, const char *path, const char *reporter) {
  obtain(front_end, path, WINDOW_KIND, reporter, &FVector::read, nullptr);
}

// Consumes its argument: the list passed in is deleted and a new one is returned. A channel at
// offset 10 with weights 0, 0, 0.5, 1, 0 gives end 4 and lead 2, so it becomes offset 12 with
// weights 0.5, 1.
VectorOfOffsetFVector *trim_filterbank(VectorOfOffsetFVector *filterbank) {
  auto *trimmed = new VectorOfOffsetFVector();
  for (int c = 0; c < filterbank->Count(); ++c) {
    const OffsetFVector &channel = (*filterbank)[c];
    int end = channel.Count();
    while (end > 0 && channel[end - 1] == 0.0f) --end;
    int lead = 0;
    while (lead < end && channel[lead] == 0.0f) ++lead;
    // A start so large that it cannot move is kept: such a channel lies outside any spectrum and
    // is refused by the filterbank feature.
    const long long start = static_cast<long long>(channel.offset) + lead;
    const int offset = start <= INT_MAX ? static_cast<int>(start) : channel.offset;
    // One channel is appended for each one read, even when nothing is left of it, so channel
    // numbers stay the same.
    trimmed->Append(new OffsetFVector(offset, channel.Data() + lead, end - lead));
  }
  delete filterbank;
  return trimmed;
}

void SharedFilterbank::open(FrontEnd *front_end, const char *path, const char *reporter) {
  obtain(front_end, path, FILTERBANK_KIND, reporter, &VectorOfOffsetFVector::read, &trim_filterbank);
}

void SharedTransform::open(FrontEnd *front_end, const char *path, const char *reporter) {
  obtain(front_end, path, TRANSFORM_KIND, reporter, &VectorOfFVector::read, nullptr);
}

void SharedTree::open(FrontEnd *front_end, const char *path, const char *reporter) {
  obtain(front_end, path, TREE_KIND, reporter, &FrontEndBinaryTree::read, nullptr);
}
