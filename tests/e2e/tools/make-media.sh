#!/usr/bin/env bash
# Writes a few seconds of AAC audio (.m4a) and of H.264 video (.mp4) from
# GStreamer's test sources: make-media.sh AUDIO_FILE VIDEO_FILE
set -euo pipefail
gst-launch-1.0 -q audiotestsrc num-buffers=200 ! audioconvert ! avenc_aac ! mp4mux ! filesink location="$1"
gst-launch-1.0 -q videotestsrc num-buffers=120 ! video/x-raw,width=160,height=120,framerate=30/1 \
  ! x264enc ! video/x-h264,profile=constrained-baseline ! mp4mux ! filesink location="$2"
