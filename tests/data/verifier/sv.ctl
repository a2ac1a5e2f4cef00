; The verifier of the test database (remade by remake.sh); MIVRA_SV_DATA names this folder.
front_end_ctrl_file ${MIVRA_SV_DATA}/fe.ctl
cohorts_db ${MIVRA_SV_DATA}/cohorts.db
ep_speech_silence_threshold 0.5
train_num_gaussians 32
ep.ProvideSpeechProb=TRUE
