# bash completion for quilvan-disk                         -*- shell-script -*-

_quilvan_disk() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$'\n'
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W $'list\nverify\nextract\nexport\nbuild\nnew\npack\nwatch\npreview\ndemo\nvideo\nweb\n--help\n--version\n-h\n-V' -- "$cur"))
        return 0
    fi
    local command=${COMP_WORDS[1]} i
    # After "--" every word is a file.
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
        fi
    done
    case $prev in
        --screen)
            COMPREPLY=($(compgen -W $'main\ntitles\nmeters\nplasma\nplay-menu\ncards\nfarewell' -- "$cur"))
            return 0
            ;;
        --shots)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --background | --video-scale | --video-size)
            return 0
            ;;
        --video-frame)
            COMPREPLY=($(compgen -W $'4:3\n16:9' -- "$cur"))
            return 0
            ;;
        --video-chroma)
            COMPREPLY=($(compgen -W $'420\n444' -- "$cur"))
            return 0
            ;;
        --video-rate)
            COMPREPLY=($(compgen -W $'60\n70\nnative' -- "$cur"))
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        local options=
        case $command in
            export) options=$'--raw' ;;
            build | pack) options=$'--fit\n--fill\n--center\n--background\n--dither' ;;
            watch) options=$'--screen\n--shots\n--fit\n--fill\n--center\n--background\n--dither' ;;
            preview) options=$'--overlay' ;;
            video) options=$'--video-scale\n--video-size\n--video-frame\n--video-rate\n--video-chroma\n--video-lossless' ;;
        esac
        COMPREPLY=($(compgen -W "$options"$'\n--' -- "$cur"))
        return 0
    fi
    # Directories where the command takes one, any file elsewhere.
    case $command in
        verify | demo | watch) COMPREPLY=($(compgen -d -- "$cur")) ;;
        *) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
    compopt -o filenames 2>/dev/null
    return 0
}
complete -F _quilvan_disk quilvan-disk
