#!/usr/bin/env bash
# A stand-in for the standalone program that runs but never shows a window: the state test's
# waits then run until the test's own end.
exec sleep 3600
