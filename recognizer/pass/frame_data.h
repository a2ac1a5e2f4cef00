#pragma once
// Whether the observation object can deliver frame t, the test that starts each decoding step.
// With vocal tract normalisation active in the front end's record, every warp scale must have
// frame t (its features, what shortlist processing needs, and its normalisation score); the best
// scale is then installed. A record with normalisation on but no warp scales has no frame data.
// With multi-pass normalisation the scales' scores of the frames now settled are added.

class ObsBase;

// 1 when frame t can be decoded, else 0.
int PassObsFrameDataAvailable(ObsBase *obs, int t);
