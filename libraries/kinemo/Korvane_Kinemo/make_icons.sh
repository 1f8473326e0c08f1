#!/bin/sh
# Writes the toolbox and diagram icons of every registered class, and the
# images of the time line's channel and period classes that the design tools
# show (N.bmp, N16.bmp, N32.bmp; N = class name in upper case): a small motion
# sketch with a two-letter label each. The periods not listed share the image
# of a real period (their parent-image attribute). Run from anywhere:
# sh make_icons.sh
set -e
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../../cmake/kv_icons.sh"
cd "$here/resources"
icon TNRTIMELINE TL purple "0,0.8 0.3,0.8 0.3,0.3 0.6,0.3 0.8,0.1 1,0.1"
icon TNRMASS MS teal "0,0.9 0.15,0.2 0.3,0.7 0.45,0.35 0.6,0.55 0.8,0.45 1,0.5"
icon TNRDRAG DR navy "0,0.9 0.1,0.5 0.2,0.3 0.4,0.18 0.7,0.12 1,0.1"
# Channels: a track with the shape of its values.
icon TNRTIMELINEREALCHANNEL Re blue "0,0.9 0.3,0.9 0.5,0.3 0.7,0.5 1,0.2"
icon TNRTIMELINESINGLECHANNEL Sg blue "0,0.9 0.3,0.8 0.5,0.4 0.7,0.5 1,0.3"
icon TNRTIMELINEINTEGERCHANNEL In navy "0,0.9 0.25,0.9 0.25,0.6 0.5,0.6 0.5,0.3 1,0.3"
icon TNRTIMELINEDATETIMECHANNEL Dt teal "0.5,0.1 0.5,0.5 0.8,0.5 0.5,0.5 0.5,0.9"
icon TNRTIMELINEDATECHANNEL Da teal "0.1,0.2 0.9,0.2 0.9,0.9 0.1,0.9 0.1,0.2"
icon TNRTIMELINETIMECHANNEL Ti teal "0.5,0.1 0.5,0.5 0.8,0.7"
icon TNRTIMELINECOLORCHANNEL Co red "0,0.8 0.3,0.2 0.6,0.8 1,0.2"
icon TNRTIMELINEALPHACOLORCHANNEL Ac maroon "0,0.8 0.3,0.2 0.6,0.8 1,0.2"
icon TNRTIMELINEBOOLEANCHANNEL Bo green "0,0.8 0.3,0.8 0.3,0.2 0.6,0.2 0.6,0.8 1,0.8"
icon TNRTIMELINESTRINGCHANNEL St olive "0.1,0.3 0.9,0.3 0.5,0.3 0.5,0.9"
icon TNRTIMELINEEVENTCHANNEL Ev purple "0,0.9 0.3,0.9 0.3,0.1 0.35,0.9 0.7,0.9 0.7,0.1 0.75,0.9 1,0.9"
# Periods: the course of the value during the period.
icon TNRTIMELINEREALVALUEPERIOD Va blue "0,0.7 0.8,0.7 0.8,0.2 1,0.2"
icon TNRTIMELINEREALLINEARPERIOD Li blue "0,0.9 1,0.1"
icon TNRTIMELINEREALCUBICSPLINEPERIOD Sp blue "0,0.9 0.2,0.75 0.4,0.45 0.6,0.3 0.8,0.35 1,0.1"
icon TNRTIMELINEDATETIMEVALUEPERIOD Dt teal "0,0.7 0.8,0.7 0.8,0.2 1,0.2"
icon TNRTIMELINEDATEVALUEPERIOD Da teal "0,0.7 0.8,0.7 0.8,0.2 1,0.2"
icon TNRTIMELINETIMEVALUEPERIOD Ti teal "0,0.7 0.8,0.7 0.8,0.2 1,0.2"
icon TNRTIMELINESTRINGVALUEPERIOD St olive "0,0.7 0.8,0.7 0.8,0.2 1,0.2"
icon TNRTIMELINEEVENTPERIOD Ev purple "0,0.9 0.8,0.9 0.8,0.1 0.85,0.9 1,0.9"
