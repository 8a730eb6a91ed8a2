# bash completion for quilvan                              -*- shell-script -*-

_quilvan() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # After "--" every word is part of the command tail.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && return 0
    done
    local IFS=$'\n'
    case $prev in
        --data)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --script | --record | --frame-log | --video)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --cpu)
            COMPREPLY=($(compgen -W $'286\n386\n486\n586\n686' -- "$cur"))
            return 0
            ;;
        --audio-latency)
            COMPREPLY=($(compgen -W $'0\n160' -- "$cur"))
            return 0
            ;;
        --scale | --video-scale)
            COMPREPLY=($(compgen -W $'1\n2\n3\n4' -- "$cur"))
            return 0
            ;;
        --video-size)
            COMPREPLY=($(compgen -W $'1080p\n1440p\n2160p\n1440x1080' -- "$cur"))
            return 0
            ;;
        --video-frame)
            COMPREPLY=($(compgen -W $'4:3\n16:9' -- "$cur"))
            return 0
            ;;
        --video-rate)
            COMPREPLY=($(compgen -W $'60\n70\nnative' -- "$cur"))
            return 0
            ;;
        --video-chroma)
            COMPREPLY=($(compgen -W $'420\n444' -- "$cur"))
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W $'--data\n--demo\n--headless\n--script\n--fast-script\n--audio-latency\n--record\n--frame-log\n--cpu\n--no-svga\n--no-mouse\n--no-ems\n--scale\n--fullscreen\n--no-media-keys\n--stats\n--video\n--video-size\n--video-frame\n--video-scale\n--video-rate\n--video-chroma\n--video-lossless\n--help\n--version\n-h\n-V\n--' -- "$cur"))
    else
        COMPREPLY=($(compgen -W 'vga' -- "$cur"))
    fi
    return 0
}
complete -F _quilvan quilvan
