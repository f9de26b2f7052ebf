<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Velmora</name>
    <message>
        <source>虚拟刻录机（光盘映像）</source>
        <translation>Virtual recorder</translation>
    </message>
    <message>
        <source>刻录机正在执行其他操作</source>
        <translation>The recorder is busy with another operation</translation>
    </message>
    <message>
        <source>刻录机正在写入</source>
        <translation>The recorder is writing</translation>
    </message>
    <message>
        <source>刻录机尚未就绪</source>
        <translation>The recorder is not ready yet</translation>
    </message>
    <message>
        <source>无法识别光驱中的光盘</source>
        <translation>The disc in the drive cannot be recognised</translation>
    </message>
    <message>
        <source>写入光盘时出错，光盘可能已损坏</source>
        <translation>Error while writing the disc; the disc may be damaged</translation>
    </message>
    <message>
        <source>读取光盘时出错，光盘可能已损坏</source>
        <translation>Error while reading the disc; the disc may be damaged</translation>
    </message>
    <message>
        <source>光盘电源校准区已满或出错，无法继续刻录</source>
        <translation>The disc&apos;s power calibration area is full or faulty; burning cannot go on</translation>
    </message>
    <message>
        <source>刻录机硬件故障</source>
        <translation>Recorder hardware fault</translation>
    </message>
    <message>
        <source>刻录机不支持此命令</source>
        <translation>The recorder does not support this command</translation>
    </message>
    <message>
        <source>光盘的这个位置不能写入</source>
        <translation>This part of the disc cannot be written</translation>
    </message>
    <message>
        <source>超出光盘容量</source>
        <translation>Beyond the disc&apos;s capacity</translation>
    </message>
    <message>
        <source>刻录机拒绝了命令参数</source>
        <translation>The recorder refused the command&apos;s parameters</translation>
    </message>
    <message>
        <source>刻录机不接受此写入方式</source>
        <translation>The recorder does not accept this way of writing</translation>
    </message>
    <message>
        <source>命令顺序错误</source>
        <translation>Commands out of sequence</translation>
    </message>
    <message>
        <source>光盘类型不受支持或不可写入</source>
        <translation>The disc type is not supported or not writable</translation>
    </message>
    <message>
        <source>此轨道不支持该模式</source>
        <translation>This track does not support that mode</translation>
    </message>
    <message>
        <source>光驱中的光盘已更换</source>
        <translation>The disc in the drive was changed</translation>
    </message>
    <message>
        <source>刻录机已复位</source>
        <translation>The recorder was reset</translation>
    </message>
    <message>
        <source>操作成功完成</source>
        <translation>The operation completed</translation>
    </message>
    <message>
        <source>光驱中没有光盘</source>
        <translation>No disc in the drive</translation>
    </message>
    <message>
        <source>光盘类型不受支持</source>
        <translation>Disc type not supported</translation>
    </message>
    <message>
        <source>光盘不是空白盘</source>
        <translation>The disc is not blank</translation>
    </message>
    <message>
        <source>光盘空间不足</source>
        <translation>Not enough room on the disc</translation>
    </message>
    <message>
        <source>找不到刻录机</source>
        <translation>No recorder found</translation>
    </message>
    <message>
        <source>没有使用刻录机的权限，请将当前用户加入 cdrom 组</source>
        <translation>No permission to use the recorder; add the current user to the cdrom group</translation>
    </message>
    <message>
        <source>刻录机没有响应</source>
        <translation>The recorder is not responding</translation>
    </message>
    <message>
        <source>无法读取镜像文件</source>
        <translation>Cannot read the image file</translation>
    </message>
    <message>
        <source>刻录机已断开</source>
        <translation>The recorder was disconnected</translation>
    </message>
    <message>
        <source>刻录机返回了无法识别的结果</source>
        <translation>The recorder returned a result it cannot explain</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>缺少必要的程序</source>
        <translation>A required program is missing</translation>
    </message>
    <message>
        <source>源文件在制作过程中被修改</source>
        <translation>A source file was changed while it was being used</translation>
    </message>
    <message>
        <source>源文件夹不存在</source>
        <translation>The source folder does not exist</translation>
    </message>
    <message>
        <source>文件夹数量超过 65535 个</source>
        <translation>More than 65,535 folders</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>该刻录机正在使用中</source>
        <translation>This recorder is in use</translation>
    </message>
    <message>
        <source>无法读取此文件</source>
        <translation>Cannot read this file</translation>
    </message>
    <message>
        <source>光盘正在被其他程序使用（可能已被系统挂载），请先弹出或卸载光盘、关闭其他刻录程序后再试</source>
        <translation>The disc is in use by another program (it may have been mounted by the system); eject or unmount it and close other burning programs, then try again</translation>
    </message>
    <message>
        <source>刻录机报告错误 (SCSI %1/%2/%3)</source>
        <translation>The recorder reported an error (SCSI %1/%2/%3)</translation>
    </message>
    <message>
        <source>擦除失败，错误码: 0x%1 (%2)</source>
        <translation>Erase failed, error code: 0x%1 (%2)</translation>
    </message>
    <message>
        <source>无法打开设备 %1，错误代码: 0x%2 (%3)</source>
        <translation>Cannot open the device %1, error code: 0x%2 (%3)</translation>
    </message>
    <message>
        <source>SCSI命令执行失败，状态码: 0x%1 (%2: %3)</source>
        <translation>SCSI command failed, status: 0x%1 (%2: %3)</translation>
    </message>
    <message>
        <source>刻录失败！</source>
        <translation>Burn failed!</translation>
    </message>
    <message>
        <source>光盘空间不足，无法刻录全部曲目！</source>
        <translation>Not enough room on the disc for all the tracks!</translation>
    </message>
    <message>
        <source>正在转码 %1/%2：%3</source>
        <translation>Converting %1/%2: %3</translation>
    </message>
    <message>
        <source>无法转码此文件</source>
        <translation>Cannot convert this file</translation>
    </message>
    <message>
        <source>音乐转码失败！</source>
        <translation>Converting the music failed!</translation>
    </message>
    <message>
        <source>正在写入光盘：第 %1/%2 首</source>
        <translation>Writing the disc: track %1/%2</translation>
    </message>
    <message>
        <source>正在关闭光盘</source>
        <translation>Closing the disc</translation>
    </message>
    <message>
        <source>刻录成功！</source>
        <translation>Burn succeeded!</translation>
    </message>
    <message>
        <source>正在校验：第 %1/%2 首</source>
        <translation>Verifying: track %1/%2</translation>
    </message>
    <message>
        <source>刻录成功！（校验已取消）</source>
        <translation>Burn succeeded! (verification cancelled)</translation>
    </message>
    <message>
        <source>校验失败：第 %1 首与写入的不同</source>
        <translation>Verification failed: track %1 differs from what was written</translation>
    </message>
    <message>
        <source>刻录成功！校验通过</source>
        <translation>Burn succeeded! Verified</translation>
    </message>
    <message>
        <source>正在整理文件</source>
        <translation>Arranging the files</translation>
    </message>
    <message>
        <source>正在写入光盘</source>
        <translation>Writing the disc</translation>
    </message>
    <message>
        <source>（但文件读取跟不上刻录速度，刻录机暂停等待过 %1 次，刻录用时较长，光盘不受影响）</source>
        <translation> (but the files were read more slowly than the recorder writes: it paused %1 times and took longer; the disc is fine)</translation>
    </message>
    <message>
        <source>正在校验</source>
        <translation>Verifying</translation>
    </message>
    <message>
        <source>校验失败：第 %1 扇区起与写入的数据不同</source>
        <translation>Verification failed: the data differs from what was written from sector %1 on</translation>
    </message>
    <message>
        <source>校验失败：%1 与写入的数据不同</source>
        <translation>Verification failed: %1 differs from what was written</translation>
    </message>
    <message>
        <source>擦除失败！</source>
        <translation>Erase failed!</translation>
    </message>
    <message>
        <source>正在擦除整张光盘，可能需要较长时间</source>
        <translation>Erasing the whole disc; this may take a long time</translation>
    </message>
    <message>
        <source>正在擦除光盘</source>
        <translation>Erasing the disc</translation>
    </message>
    <message>
        <source>擦除完成</source>
        <translation>Erase complete</translation>
    </message>
    <message>
        <source>完成，但有 %1 个文件未能读取</source>
        <translation>Done, but %1 files could not be read</translation>
    </message>
    <message>
        <source>完成，%1 个文件名已缩短</source>
        <translation>Done, %1 file names shortened</translation>
    </message>
    <message>
        <source>%1 个文件名已缩短</source>
        <translation>%1 file names shortened</translation>
    </message>
    <message>
        <source>在 Windows 中显示为：</source>
        <translation>Windows shows them as: </translation>
    </message>
    <message>
        <source>……（共 %1 个）</source>
        <translation>... (%1 in all)</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>该刻录机正在使用中，请等待当前任务完成或换用其他刻录机。</source>
        <translation>This recorder is in use. Wait for the current task to finish, or choose another recorder.</translation>
    </message>
    <message>
        <source>请插入空白光盘！</source>
        <translation>Please insert a blank disc!</translation>
    </message>
    <message>
        <source>没有使用刻录机的权限。请在终端运行 sudo usermod -aG cdrom $USER，然后注销并重新登录。</source>
        <translation>No permission to use the recorder. Run sudo usermod -aG cdrom $USER in a terminal, then log out and in again.</translation>
    </message>
    <message>
        <source>光盘正在被其他程序使用（可能已被系统自动挂载）。请先在文件管理器中弹出或卸载光盘，关闭其他刻录程序后再试。</source>
        <translation>The disc is in use by another program (it may have been mounted automatically). Eject or unmount it in the file manager and close other burning programs, then try again.</translation>
    </message>
    <message>
        <source>光驱中没有光盘，请放入光盘后再试。</source>
        <translation>There is no disc in the drive. Insert a disc and try again.</translation>
    </message>
    <message>
        <source>光盘不是空白盘。请换一张空白光盘；可重写光盘可以先在“光盘擦除”中擦除。</source>
        <translation>The disc is not blank. Use a blank disc; a rewritable disc can be erased first on the &quot;Erase disc&quot; tab.</translation>
    </message>
    <message>
        <source>光盘空间不足。请减少要刻录的内容，或换用容量更大的光盘。</source>
        <translation>Not enough room on the disc. Burn less, or use a disc that holds more.</translation>
    </message>
    <message>
        <source>这张光盘不能用于此任务（例如只读光盘，或光盘类型不符），请换一张。</source>
        <translation>This disc cannot be used for this task (a read-only disc, or the wrong kind). Please use another one.</translation>
    </message>
    <message>
        <source>找不到刻录机，请检查刻录机是否已连接。</source>
        <translation>No recorder found. Check that the recorder is connected.</translation>
    </message>
    <message>
        <source>刻录机没有响应。请稍候，或重新连接刻录机后再试。</source>
        <translation>The recorder is not responding. Wait a moment, or reconnect the recorder and try again.</translation>
    </message>
    <message>
        <source>有文件在制作过程中被修改，为避免光盘或映像内容不完整已停止。请在文件不再变化时重试。</source>
        <translation>A file was changed while it was being used; stopped so that the disc or image is not left incomplete. Try again when the files no longer change.</translation>
    </message>
    <message>
        <source>要制作的文件夹已不存在（可能已被移动或删除），请重新添加。</source>
        <translation>The folder to make an image of no longer exists (moved or deleted?). Please add it again.</translation>
    </message>
    <message>
        <source>文件夹数量超过 65535 个，ISO 映像无法记录。请减少文件夹数量，或分成几个映像制作。</source>
        <translation>More than 65,535 folders: an ISO image cannot hold them. Use fewer folders, or make several images.</translation>
    </message>
    <message>
        <source>磁盘空间不足。请清理磁盘，或换一个空间足够的输出文件夹后再试。</source>
        <translation>Not enough disk space. Free some space, or choose an output folder with enough room, then try again.</translation>
    </message>
    <message>
        <source>有文件无法读取（文件损坏，或没有可用的视频或音频），请检查后从列表中删除它再试。</source>
        <translation>A file cannot be read (damaged, or without usable video or audio). Check it, remove it from the list and try again.</translation>
    </message>
    <message>
        <source>缺少必要的程序（ffmpeg、dvdauthor 等），请运行 ./run.sh 安装后再试。</source>
        <translation>A required program (ffmpeg, dvdauthor, ...) is missing. Run ./run.sh to install it, then try again.</translation>
    </message>
    <message>
        <source>刻录DVD失败！</source>
        <translation>Burning the DVD failed!</translation>
    </message>
    <message>
        <source>视频转码失败！</source>
        <translation>Converting the videos failed!</translation>
    </message>
    <message>
        <source>视频总时长过长，超出光盘容量约 %1 分钟</source>
        <translation>The videos are too long: about %1 minutes more than the disc holds</translation>
    </message>
    <message>
        <source>正在生成 DVD 结构</source>
        <translation>Building the DVD structure</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>正在生成光盘映像</source>
        <translation>Making the disc image</translation>
    </message>
    <message>
        <source>刻录成功！（未能校验：%1）</source>
        <translation>Burn succeeded! (not verified: %1)</translation>
    </message>
    <message>
        <source>校验失败：%1 与写入的不同</source>
        <translation>Verification failed: %1 differs from what was written</translation>
    </message>
    <message>
        <source>这个文件只有声音，没有视频画面，不能刻录成视频 DVD。</source>
        <translation>This file has sound but no picture; it cannot go on a video DVD.</translation>
    </message>
    <message>
        <source>这个文件无法读取：文件可能已损坏，或不是视频文件。</source>
        <translation>This file cannot be read: it may be damaged, or it is not a video file.</translation>
    </message>
    <message>
        <source>这个文件无法读取：文件可能已损坏，或没有声音。</source>
        <translation>This file cannot be read: it may be damaged, or it has no sound.</translation>
    </message>
    <message>
        <source>开始刻录</source>
        <translation>Start burning</translation>
    </message>
    <message>
        <source>无间隔</source>
        <translation>No pause</translation>
    </message>
    <message>
        <source>2秒</source>
        <translation>2 seconds</translation>
    </message>
    <message>
        <source>“无间隔”：曲目之间不插入静音，现场专辑和连续混音不会中断</source>
        <translation>&quot;No pause&quot;: no silence between tracks, so live albums and mixes play without a break</translation>
    </message>
    <message>
        <source>播放机上显示的光盘名称（CD-TEXT）</source>
        <translation>The disc name players show (CD-TEXT)</translation>
    </message>
    <message>
        <source>目标设备：</source>
        <translation>Recorder:</translation>
    </message>
    <message>
        <source>曲间间隔：</source>
        <translation>Track gap:</translation>
    </message>
    <message>
        <source>光盘名称：</source>
        <translation>Disc name:</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>刻录结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>光盘文字（CD-TEXT）只能使用西文字符，播放机上此曲目将显示为“%1”</source>
        <translation>CD-TEXT can only use Western characters; players will show this track as &quot;%1&quot;</translation>
    </message>
    <message>
        <source>总时长 %1 / %2</source>
        <translation>Total %1 / %2</translation>
    </message>
    <message>
        <source>（按 80 分钟光盘计算）</source>
        <translation> (for an 80-minute disc)</translation>
    </message>
    <message>
        <source>光盘空间不足，超出 %1 分钟。请减少曲目后再刻录。</source>
        <translation>Not enough room on the disc: %1 minutes too long. Remove some tracks and burn again.</translation>
    </message>
    <message>
        <source>擦除类型：</source>
        <translation>Erase type:</translation>
    </message>
    <message>
        <source>快速擦除可读写磁盘</source>
        <translation>Quick erase</translation>
    </message>
    <message>
        <source>擦除可读写磁盘</source>
        <translation>Full erase</translation>
    </message>
    <message>
        <source>开始擦除</source>
        <translation>Start erasing</translation>
    </message>
    <message>
        <source>请选择目标设备！</source>
        <translation>Please choose the recorder!</translation>
    </message>
    <message>
        <source>请等待程序执行完成！</source>
        <translation>Please wait until the task has finished!</translation>
    </message>
    <message>
        <source>擦除将清除光盘上的全部数据，是否继续？</source>
        <translation>Erasing removes everything on the disc. Go on?</translation>
    </message>
    <message>
        <source>
（未能读取光盘信息）</source>
        <translation>
(the disc could not be read)</translation>
    </message>
    <message>
        <source>
光盘：</source>
        <translation>
Disc: </translation>
    </message>
    <message>
        <source>，空白</source>
        <translation>, blank</translation>
    </message>
    <message>
        <source>，已用 %1 MB</source>
        <translation>, %1 MB used</translation>
    </message>
    <message>
        <source>擦除已经开始，无法中途停止，请等待完成。</source>
        <translation>Erasing has begun and cannot be stopped half-way; please wait until it finishes.</translation>
    </message>
    <message>
        <source>刻录后校验</source>
        <translation>Verify after burning</translation>
    </message>
    <message>
        <source>文件系统：</source>
        <translation>File system:</translation>
    </message>
    <message>
        <source>刻录映像文件…</source>
        <translation>Burn an image file...</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>共 %1 / %2</source>
        <translation>Total %1 / %2</translation>
    </message>
    <message>
        <source>，超出 %1</source>
        <translation>, %1 too much</translation>
    </message>
    <message>
        <source>（按 4.7 GB 光盘计算）</source>
        <translation> (for a 4.7 GB disc)</translation>
    </message>
    <message>
        <source>请添加要刻录的文件！</source>
        <translation>Please add files to burn!</translation>
    </message>
    <message>
        <source>正在统计文件大小，请稍候再试。</source>
        <translation>Still adding up the file sizes; please try again in a moment.</translation>
    </message>
    <message>
        <source>选择映像文件</source>
        <translation>Choose an image file</translation>
    </message>
    <message>
        <source>光盘空间不足：需要 %1，光盘可用 %2。</source>
        <translation>Not enough room on the disc: %1 needed, %2 free.</translation>
    </message>
    <message>
        <source>光盘映像已保存到 %1：
%2</source>
        <translation>Disc images saved to %1:
%2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>视频类型：</source>
        <translation>Video standard:</translation>
    </message>
    <message>
        <source>宽高比：</source>
        <translation>Aspect ratio:</translation>
    </message>
    <message>
        <source>%1 小时 %2 分钟</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>总时长 %1 / 约 %2</source>
        <translation>Total %1 / about %2</translation>
    </message>
    <message>
        <source>开始制作ISO</source>
        <translation>Make ISO</translation>
    </message>
    <message>
        <source>输出目录</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>文件夹名</source>
        <translation>Folder name</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>点击添加文件夹到此处</source>
        <translation>Click to add folders here</translation>
    </message>
    <message>
        <source>确定要取消正在制作的ISO吗？</source>
        <translation>Cancel making the ISO images?</translation>
    </message>
    <message>
        <source>请添加要制作的文件夹！</source>
        <translation>Please add the folders to make images of!</translation>
    </message>
    <message>
        <source>取消制作</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ISO制作中……</source>
        <translation>Making ISO images...</translation>
    </message>
    <message>
        <source>ISO制作完成！</source>
        <translation>ISO image done!</translation>
    </message>
    <message>
        <source>ISO制作失败！</source>
        <translation>Making the ISO image failed!</translation>
    </message>
    <message>
        <source>%1 个文件名已缩短：在 Windows 中会显示缩短后的名称，详见各行的提示。</source>
        <translation>%1 file names shortened: Windows shows the shortened names; see the tooltip of each row.</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>微信登录</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>手机号登录</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>微信扫一扫</source>
        <translation>Scan with WeChat</translation>
    </message>
    <message>
        <source>无反应?点此刷新</source>
        <translation>Nothing happens? Refresh</translation>
    </message>
    <message>
        <source>请输入手机号</source>
        <translation>Enter your phone number</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Enter the code</translation>
    </message>
    <message>
        <source>发送验证码</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>登 录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>手机号：</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>验证码：</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>服务暂不可用</source>
        <translation>Service unavailable</translation>
    </message>
    <message>
        <source>请输入手机号！</source>
        <translation>Please enter your phone number!</translation>
    </message>
    <message>
        <source>您输入的手机号格式有误！</source>
        <translation>The phone number is not valid!</translation>
    </message>
    <message>
        <source>请输入验证码！</source>
        <translation>Please enter the code!</translation>
    </message>
    <message>
        <source>您输入的验证码有误！</source>
        <translation>The code is not right!</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>网络异常，请检查网络连接！</source>
        <translation>Network problem; please check the connection!</translation>
    </message>
    <message>
        <source>当前版本号：</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>用心做好每一款软件！</source>
        <translation>Software made with care</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>当前程序正在运行！</source>
        <translation>The program is already running!</translation>
    </message>
    <message>
        <source>您的登录已经过期，请您重新登录！</source>
        <translation>Your sign-in has expired; please sign in again!</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>有任务正在进行，退出将取消这些任务。确定要退出吗？</source>
        <translation>Tasks are running; quitting cancels them. Quit anyway?</translation>
    </message>
    <message>
        <source>任务进行中，点击查看进度</source>
        <translation>A task is running; click to see its progress</translation>
    </message>
    <message>
        <source>影视刻录</source>
        <translation>Video DVD</translation>
    </message>
    <message>
        <source>音频刻录</source>
        <translation>Audio CD</translation>
    </message>
    <message>
        <source>数据刻录</source>
        <translation>Data disc</translation>
    </message>
    <message>
        <source>ISO制作</source>
        <translation>Make ISO</translation>
    </message>
    <message>
        <source>光盘擦除</source>
        <translation>Erase disc</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>关 闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>点击添加文件 或 拖拽文件到此处</source>
        <translation>Click to add files, or drop files here</translation>
    </message>
    <message>
        <source>请您关注公众号联系客服即可</source>
        <translation>Follow our WeChat account to contact us</translation>
    </message>
    <message>
        <source>请选择目标设备</source>
        <translation>Please choose the recorder</translation>
    </message>
    <message>
        <source>选择目录</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>打开目录</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>未开始</source>
        <translation>Not started</translation>
    </message>
    <message>
        <source>移除文件</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>列表中的文件都无法读取，没有可以刻录的文件：
</source>
        <translation>None of the listed files can be read; there is nothing to burn:
</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>没有找到可以打开文件夹的程序，文件在这里：</source>
        <translation>No program was found to open the folder. The files are here:</translation>
    </message>
    <message>
        <source>没有找到浏览器，请复制下面的网址在浏览器中打开：</source>
        <translation>No web browser was found. Copy this address into a browser:</translation>
    </message>
    <message>
        <source>复制路径</source>
        <translation>Copy path</translation>
    </message>
    <message>
        <source>复制网址</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>已复制</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>添加文件夹</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>未检测到刻录机，将生成光盘映像文件</source>
        <translation>No recorder: disc images will be made instead</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>刻录进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>操作进行中...</source>
        <translation>Working...</translation>
    </message>
    <message>
        <source>正在写入光盘，取消后这张光盘可能无法使用。确定要取消吗？</source>
        <translation>The disc is being written; cancelling may leave it unusable. Cancel anyway?</translation>
    </message>
    <message>
        <source>正在取消...</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>操作已经开始，无法中途停止，请等待完成。</source>
        <translation>The operation has begun and cannot be stopped half-way; please wait until it finishes.</translation>
    </message>
    <message>
        <source>正在刻录光盘</source>
        <translation>Burning a disc</translation>
    </message>
    <message>
        <source>写入此曲目时出错</source>
        <translation>Error writing this track</translation>
    </message>
    <message>
        <source>刻录失败：第 %1 首写入时出错</source>
        <translation>Burn failed: error writing track %1</translation>
    </message>
    <message>
        <source>刻录成功！校验通过（刻录机读写偏移 %1 个采样）</source>
        <translation>Burn succeeded! Verification passed (the recorder&apos;s sample offset: %1)</translation>
    </message>
    <message>
        <source>刻录机不接受整盘一次写入</source>
        <translation>The recorder does not take disc-at-once writing</translation>
    </message>
    <message>
        <source>刻录程序长时间没有进展，已停止</source>
        <translation>The burning program made no progress for a long time and was stopped</translation>
    </message>
    <message>
        <source>刻录程序长时间没有进展，已停止。刻录机可能出了问题：请取出光盘，重新连接刻录机后再试。</source>
        <translation>The burning program made no progress for a long time and was stopped. The recorder may have a problem: take the disc out, reconnect the recorder and try again.</translation>
    </message>
    <message>
        <source>正在格式化光盘（%1%）</source>
        <translation>Formatting the disc (%1%)</translation>
    </message>
    <message>
        <source>光盘上已有同名项目</source>
        <translation>An item of that name is already on the disc</translation>
    </message>
    <message>
        <source>光盘上已有同名项目，改名为 %1</source>
        <translation>an item of that name was already there, so it was renamed to %1</translation>
    </message>
    <message>
        <source>未刻录：</source>
        <translation>Not burnt:</translation>
    </message>
    <message>
        <source>刻录成功！但有 %1 个文件未刻录</source>
        <translation>Burnt, %1 file(s) left out</translation>
    </message>
    <message>
        <source>完成，%1 个项目未放入映像</source>
        <translation>Done, %1 left out</translation>
    </message>
    <message>
        <source>%1 个项目未放入映像</source>
        <translation>%1 left out</translation>
    </message>
    <message>
        <source>未放入映像：</source>
        <translation>Left out of the image:</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>隐藏文件</source>
        <translation>hidden</translation>
    </message>
    <message>
        <source>特殊文件（管道、套接字或设备），没有可刻录的内容</source>
        <translation>a pipe, socket or device: nothing to burn</translation>
    </message>
    <message>
        <source>链接指向的文件不存在</source>
        <translation>a link to a file that does not exist</translation>
    </message>
    <message>
        <source>指向其他位置文件夹的链接</source>
        <translation>a link to a folder elsewhere</translation>
    </message>
    <message>
        <source>同一文件夹中已有同名项目</source>
        <translation>the folder already has an item of that name</translation>
    </message>
    <message>
        <source>已不存在</source>
        <translation>no longer exists</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>包含隐藏文件</source>
        <translation>Include hidden files</translation>
    </message>
    <message>
        <source>未刻录的文件：
%1</source>
        <translation>Not burnt:
%1</translation>
    </message>
    <message>
        <source>刻录成功！已改名为 %1</source>
        <translation>Burnt as %1</translation>
    </message>
    <message>
        <source>当前程序正在运行！一次最多可交给它 %1 个文件或文件夹，请分批打开。</source>
        <translation>Velmora is already running. It takes at most %1 files or folders at a time; please open them in smaller batches.</translation>
    </message>
    <message>
        <source>音乐CD最多只能有 %1 首曲目，请删掉 %2 首后再刻录</source>
        <translation>An audio CD holds at most %1 tracks; remove %2 and burn again</translation>
    </message>
    <message>
        <source>（校验已取消）</source>
        <translation> (verification cancelled)</translation>
    </message>
    <message>
        <source>（未能校验：%1）</source>
        <translation> (not verified: %1)</translation>
    </message>
    <message>
        <source>无法读取源文件</source>
        <translation>Cannot read a source file</translation>
    </message>
    <message>
        <source>有文件读到一半无法再读取（它所在的磁盘、U 盘或网络位置可能已断开），为避免光盘或映像内容不完整已停止。请检查后重试。</source>
        <translation>A file could no longer be read part-way through (the disk, USB drive or network location it is on may have gone away). Stopped so that the disc or image is not left incomplete. Check it and try again.</translation>
    </message>
    <message>
        <source>刻录失败：无法读取 %1</source>
        <translation>Burn failed: cannot read %1</translation>
    </message>
    <message>
        <source>刻录失败：%1 在刻录时被修改</source>
        <translation>Burn failed: %1 was changed while it was being burnt</translation>
    </message>
    <message>
        <source>无法写入文件夹</source>
        <translation>Cannot write to the folder</translation>
    </message>
    <message>
        <source>无法在这个文件夹中写入文件（没有写入权限，或是只读的位置）。请换一个文件夹后再试。</source>
        <translation>Files cannot be written in this folder (no permission to write, or a read-only place). Choose another folder and try again.</translation>
    </message>
    <message>
        <source>刻录失败：%1 所在的磁盘空间不足</source>
        <translation>Burn failed: the disk holding %1 is full</translation>
    </message>
    <message>
        <source>刻录失败：无法写入文件夹 %1</source>
        <translation>Burn failed: cannot write to the folder %1</translation>
    </message>
    <message>
        <source>文件已损坏，只能转换前 %1 秒</source>
        <translation>Damaged file: only the first %1 s could be converted</translation>
    </message>
    <message>
        <source>%1
应有 %2 秒，只转换出 %3 秒</source>
        <translation>%1
It plays %2 s; only %3 s could be converted</translation>
    </message>
    <message>
        <source>以下文件已损坏，只能转换出前面的一部分：
%1

仍要用转换出的部分刻录吗？</source>
        <translation>These files are damaged; only their beginning could be converted:
%1

Burn them with the part that could be converted?</translation>
    </message>
    <message>
        <source>转码失败：有文件已损坏</source>
        <translation>Conversion failed: a file is damaged</translation>
    </message>
    <message>
        <source>已刻录前 %1 秒（文件损坏）</source>
        <translation>Burnt its first %1 s (damaged)</translation>
    </message>
    <message>
        <source>已制作 %1 个 ISO 映像，%2 个失败</source>
        <translation>%1 ISO images made, %2 failed</translation>
    </message>
    <message>
        <source>已制作 %1 个 ISO 映像</source>
        <translation>%1 ISO images made</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>ISO制作中 %1%（%2 / %3）</source>
        <translation>%1% (%2 of %3)</translation>
    </message>
    <message>
        <source>ISO制作完成！（%1）</source>
        <translation>ISO image done! (%1)</translation>
    </message>
    <message>
        <source>%1x（%2 MB/秒）</source>
        <translation>%1x (%2 MB/s)</translation>
    </message>
    <message>
        <source>（刻录机不支持 %1，已按 %2刻录）</source>
        <translation> (the recorder cannot write at %1; it wrote at %2)</translation>
    </message>
    <message>
        <source>刻录速度：</source>
        <translation>Burn speed:</translation>
    </message>
    <message>
        <source>最快</source>
        <translation>Fastest</translation>
    </message>
    <message>
        <source>稳妥（最低速度）</source>
        <translation>Safe (slowest)</translation>
    </message>
    <message>
        <source>%1 MB/秒</source>
        <translation>%1 MB/s</translation>
    </message>
    <message>
        <source>%1x（%2）</source>
        <translation>%1x (%2)</translation>
    </message>
    <message>
        <source>实际写入速度 %1</source>
        <translation>Written at %1</translation>
    </message>
    <message>
        <source>%1，刻录机报告 %2</source>
        <translation>%1; the recorder reports %2</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 小时 %2 分</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>已写入 %1 / %2</source>
        <translation>%1 of %2 written</translation>
    </message>
    <message>
        <source>刻录机缓冲 %1%</source>
        <translation>recorder buffer %1%</translation>
    </message>
    <message>
        <source>预读缓冲 %1%</source>
        <translation>read-ahead %1%</translation>
    </message>
    <message>
        <source>已校验 %1 / %2</source>
        <translation>%1 of %2 checked</translation>
    </message>
    <message>
        <source>已转换 %1 / %2</source>
        <translation>%1 of %2 converted</translation>
    </message>
    <message>
        <source>%1 倍实时速度</source>
        <translation>%1× real time</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>第 %1 份已完成，请取出光盘，放入第 %2 张空白光盘（共 %3 份）</source>
        <translation>Copy %1 is done. Take the disc out and put in blank disc %2 (of %3)</translation>
    </message>
    <message>
        <source>这张光盘不是空白光盘，请放入第 %1 张空白光盘（共 %2 份）</source>
        <translation>This disc is not blank. Put in blank disc %1 (of %2)</translation>
    </message>
    <message>
        <source>这张光盘空间不足，请放入第 %1 张空白光盘（共 %2 份）</source>
        <translation>This disc has too little room. Put in blank disc %1 (of %2)</translation>
    </message>
    <message>
        <source>（%1 份均已刻录并校验）</source>
        <translation> (%1 copies written and checked)</translation>
    </message>
    <message>
        <source>第 %1 份（共 %2 份）：</source>
        <translation>Copy %1 of %2: </translation>
    </message>
    <message>
        <source>份数：</source>
        <translation>Copies:</translation>
    </message>
    <message>
        <source>%1 份</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>每份刻完并校验后弹出光盘，放入下一张空白光盘即继续</source>
        <translation>After each copy is written and checked the disc comes out; the next copy starts when a blank disc is put in</translation>
    </message>
    <message>
        <source>（共 %1 份）</source>
        <translation> (%1 copies)</translation>
    </message>
    <message>
        <source>（已完成 %1 份，其余 %2 份已取消）</source>
        <translation> (%1 copies done; the other %2 cancelled)</translation>
    </message>
    <message>
        <source>已写入 %1，刻录机正在完成写入</source>
        <translation>%1 written; the recorder is finishing the disc</translation>
    </message>
    <message>
        <source>不是光盘映像文件</source>
        <translation>Not a disc image</translation>
    </message>
    <message>
        <source>这个文件里没有光盘的文件系统（ISO 9660 或 UDF），刻录出来的光盘无法读取。请选择 .iso 映像，或把文件用“添加文件”刻成数据光盘。</source>
        <translation>This file holds no disc file system (ISO 9660 or UDF): a disc burnt from it could not be read. Choose an .iso image, or burn the file onto a data disc with &quot;Add files&quot;.</translation>
    </message>
    <message>
        <source>刻录失败：%1 不是光盘映像</source>
        <translation>Burning failed: %1 is not a disc image</translation>
    </message>
    <message>
        <source>CUE 表无法刻录</source>
        <translation>The CUE sheet cannot be burnt</translation>
    </message>
    <message>
        <source>CUE 表所说的光盘无法刻录：上面写明了是哪一行和原因。请检查 CUE 表和它提到的文件是否在同一个文件夹里、是否完整。</source>
        <translation>The disc the CUE sheet describes cannot be burnt; the line and the reason are shown above. Check that the CUE sheet and the files it names are in the same folder and complete.</translation>
    </message>
    <message>
        <source>刻录机不支持一次写入整张光盘</source>
        <translation>The recorder cannot write the whole disc at once</translation>
    </message>
    <message>
        <source>这台刻录机不能对这张光盘使用“整盘一次写入”（DAO），而 CUE 映像的间隔和索引只能这样写入。请换用其他刻录机或其他品牌的 CD-R。</source>
        <translation>This recorder cannot write this disc “disc at once” (DAO), the only way a CUE image&apos;s pauses and indexes can be written. Use another recorder or another brand of CD-R.</translation>
    </message>
    <message>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>无法读取 CUE 表 %1</source>
        <translation>Cannot read the CUE sheet %1</translation>
    </message>
    <message>
        <source>FILE 缺少文件名</source>
        <translation>FILE has no file name</translation>
    </message>
    <message>
        <source>不认识的文件类型 %1</source>
        <translation>Unknown file type %1</translation>
    </message>
    <message>
        <source>找不到文件 %1</source>
        <translation>File %1 not found</translation>
    </message>
    <message>
        <source>TRACK 之前没有 FILE</source>
        <translation>TRACK comes before any FILE</translation>
    </message>
    <message>
        <source>轨道编号 %1 不连续</source>
        <translation>Track number %1 is out of sequence</translation>
    </message>
    <message>
        <source>TRACK 缺少轨道类型</source>
        <translation>TRACK has no track type</translation>
    </message>
    <message>
        <source>CATALOG 应为 13 位数字</source>
        <translation>CATALOG must be 13 digits</translation>
    </message>
    <message>
        <source>%1 只能用在 TRACK 之后</source>
        <translation>%1 can only come after a TRACK</translation>
    </message>
    <message>
        <source>INDEX 的格式不对</source>
        <translation>INDEX is malformed</translation>
    </message>
    <message>
        <source>INDEX %1 的顺序不对</source>
        <translation>INDEX %1 is out of order</translation>
    </message>
    <message>
        <source>INDEX 应在 POSTGAP 之前</source>
        <translation>INDEX must come before POSTGAP</translation>
    </message>
    <message>
        <source>%1 的格式不对</source>
        <translation>%1 is malformed</translation>
    </message>
    <message>
        <source>PREGAP 应在 INDEX 之前</source>
        <translation>PREGAP must come before INDEX</translation>
    </message>
    <message>
        <source>ISRC 应为 12 个字母和数字</source>
        <translation>ISRC must be 12 letters and digits</translation>
    </message>
    <message>
        <source>CUE 表中没有轨道</source>
        <translation>The CUE sheet has no tracks</translation>
    </message>
    <message>
        <source>轨道 %1 没有 INDEX 01</source>
        <translation>Track %1 has no INDEX 01</translation>
    </message>
    <message>
        <source>文件 %1 的长度不是完整的音频采样</source>
        <translation>File %1 does not hold whole audio samples</translation>
    </message>
    <message>
        <source>INDEX 的位置早于前一个</source>
        <translation>INDEX lies before the one before it</translation>
    </message>
    <message>
        <source>INDEX 的位置超出了文件 %1 的长度</source>
        <translation>INDEX lies past the end of file %1</translation>
    </message>
    <message>
        <source>轨道 %1 短于 4 秒</source>
        <translation>Track %1 is shorter than 4 seconds</translation>
    </message>
    <message>
        <source>正在读取 CUE 表</source>
        <translation>Reading the CUE sheet</translation>
    </message>
    <message>
        <source>刻录失败：%1</source>
        <translation>Burn failed: %1</translation>
    </message>
    <message>
        <source>无法读取文件 %1</source>
        <translation>Cannot read file %1</translation>
    </message>
    <message>
        <source>无法转码文件 %1</source>
        <translation>Cannot decode file %1</translation>
    </message>
    <message>
        <source>文件 %1 里没有音频</source>
        <translation>File %1 holds no audio</translation>
    </message>
    <message>
        <source>光盘映像 (*.iso *.img *.cue)</source>
        <translation>Disc images (*.iso *.img *.cue)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>数据轨道的文件 %1 应为 BINARY 类型</source>
        <translation>The data track&apos;s file %1 must be of type BINARY</translation>
    </message>
    <message>
        <source>文件 %1 中的轨道扇区大小不同</source>
        <translation>The tracks in file %1 have different sector sizes</translation>
    </message>
    <message>
        <source>文件 %1 的长度不是整数个扇区</source>
        <translation>File %1 does not hold whole sectors</translation>
    </message>
    <message>
        <source>数据轨道之后的轨道 %1 需要至少 2 秒的间隔（PREGAP 00:02:00 或 INDEX 00）</source>
        <translation>Track %1 follows a data track and needs a pause of at least 2 seconds (PREGAP 00:02:00 or INDEX 00)</translation>
    </message>
    <message>
        <source>校验失败：数据轨道与写入的不同</source>
        <translation>Verification failed: the data track differs from what was written</translation>
    </message>
    <message>
        <source>没有光盘</source>
        <translation>No disc</translation>
    </message>
    <message>
        <source>空白 %1</source>
        <translation>Blank %1</translation>
    </message>
    <message>
        <source>音乐 CD</source>
        <translation>Audio CD</translation>
    </message>
    <message>
        <source>混合模式 CD（数据 + 音乐）</source>
        <translation>Mixed-mode CD (data + music)</translation>
    </message>
    <message>
        <source>%1 首</source>
        <translation>%1 tracks</translation>
    </message>
    <message>
        <source>视频 %1</source>
        <translation>Video %1</translation>
    </message>
    <message>
        <source>数据 %1</source>
        <translation>Data %1</translation>
    </message>
    <message>
        <source>%1 个轨道</source>
        <translation>%1 tracks</translation>
    </message>
    <message>
        <source>保存映像失败！</source>
        <translation>Saving the image failed!</translation>
    </message>
    <message>
        <source>正在读取光盘目录</source>
        <translation>Reading the disc&apos;s table of contents</translation>
    </message>
    <message>
        <source>保存映像失败：刻录机中没有光盘</source>
        <translation>Saving the image failed: there is no disc in the drive</translation>
    </message>
    <message>
        <source>保存映像失败：光盘是空白的</source>
        <translation>Saving the image failed: the disc is blank</translation>
    </message>
    <message>
        <source>保存映像失败：暂不能保存有多个区段或多个数据轨道的光盘</source>
        <translation>Saving the image failed: discs with several sessions or several data tracks cannot be saved yet</translation>
    </message>
    <message>
        <source>正在读取光盘</source>
        <translation>Reading the disc</translation>
    </message>
    <message>
        <source>第 %1 扇区</source>
        <translation>sector %1</translation>
    </message>
    <message>
        <source>保存映像失败：光盘上 %1 无法读取</source>
        <translation>Saving the image failed: %1 on the disc cannot be read</translation>
    </message>
    <message>
        <source>以下扇区无法读取，映像中已用 0 填充：</source>
        <translation>These sectors could not be read; the image holds zeros in their place:</translation>
    </message>
    <message>
        <source>映像已保存，但有 %1 个扇区无法读取，已用 0 填充（见 %2）</source>
        <translation>Image saved, but %1 sectors could not be read and were filled with zeros (see %2)</translation>
    </message>
    <message>
        <source>映像已保存！</source>
        <translation>Image saved!</translation>
    </message>
    <message>
        <source>光盘所在光驱：</source>
        <translation>Drive with the disc:</translation>
    </message>
    <message>
        <source>BIN + CUE（整张光盘一个文件）</source>
        <translation>BIN + CUE (one file for the disc)</translation>
    </message>
    <message>
        <source>WAV + CUE（每首一个文件）</source>
        <translation>WAV + CUE (one file per track)</translation>
    </message>
    <message>
        <source>跳过无法读取的扇区（以 0 填充并列出清单）</source>
        <translation>Skip unreadable sectors (fill with zeros and list them)</translation>
    </message>
    <message>
        <source>虚拟刻录机中没有可读取的光盘，请选择光驱</source>
        <translation>The virtual recorder holds no disc to read; choose a drive</translation>
    </message>
    <message>
        <source>正在读取光盘…</source>
        <translation>Reading the disc…</translation>
    </message>
    <message>
        <source>请选择放有光盘的光驱！</source>
        <translation>Please choose the drive that holds the disc!</translation>
    </message>
    <message>
        <source>请选择映像保存的文件夹！</source>
        <translation>Please choose a folder for the image!</translation>
    </message>
    <message>
        <source>映像已保存到 %1：
%2</source>
        <translation>The image was saved to %1:
%2</translation>
    </message>
    <message>
        <source>光盘复制</source>
        <translation>Copy disc</translation>
    </message>
    <message>
        <source>已读取 %1 / %2</source>
        <translation>Read %1 of %2</translation>
    </message>
    <message>
        <source>复制失败！</source>
        <translation>Copy failed!</translation>
    </message>
    <message>
        <source>复制失败：这张影片 DVD 受 CSS 加密保护，不能复制</source>
        <translation>Copy failed: this film DVD is protected with CSS and cannot be copied</translation>
    </message>
    <message>
        <source>复制失败：%1</source>
        <translation>Copy failed: %1</translation>
    </message>
    <message>
        <source>原盘已读取完毕，请取出原盘，放入一张空白光盘</source>
        <translation>The original has been read. Take it out and insert a blank disc</translation>
    </message>
    <message>
        <source>请在刻录机中放入一张空白光盘</source>
        <translation>Please insert a blank disc into the recorder</translation>
    </message>
    <message>
        <source>这张光盘不是空白光盘，请放入一张空白光盘</source>
        <translation>This disc is not blank. Please insert a blank disc</translation>
    </message>
    <message>
        <source>这张光盘空间不足，请放入一张至少 %1 的空白光盘</source>
        <translation>This disc is too small. Please insert a blank disc of at least %1</translation>
    </message>
    <message>
        <source>CD 只能复制到 CD-R 或 CD-RW，请放入一张空白 CD</source>
        <translation>A CD can only be copied to a CD-R or CD-RW. Please insert a blank CD</translation>
    </message>
    <message>
        <source>（原盘有无法读取的扇区，已用 0 填充）</source>
        <translation> (the original had unreadable sectors, filled with zeros)</translation>
    </message>
    <message>
        <source>受 CSS 加密保护</source>
        <translation>CSS-protected</translation>
    </message>
    <message>
        <source>保存映像失败：这张影片 DVD 受 CSS 加密保护，不能保存或复制</source>
        <translation>Saving the image failed: this film DVD is protected with CSS and cannot be saved or copied</translation>
    </message>
    <message>
        <source>开始复制</source>
        <translation>Start copying</translation>
    </message>
    <message>
        <source>复制到：</source>
        <translation>Copy to:</translation>
    </message>
    <message>
        <source>音乐光盘映像：</source>
        <translation>Audio CD image:</translation>
    </message>
    <message>
        <source>复制后在下方文件夹保留映像</source>
        <translation>Keep the image in the folder below</translation>
    </message>
    <message>
        <source>仅保存为映像</source>
        <translation>Only save as image</translation>
    </message>
    <message>
        <source>正在写入光盘：数据轨道</source>
        <translation>Writing the disc: the data track</translation>
    </message>
    <message>
        <source>正在校验：数据轨道</source>
        <translation>Verifying: the data track</translation>
    </message>
    <message>
        <source>保存映像失败：</source>
        <translation>Saving the image failed: </translation>
    </message>
    <message>
        <source>这张光盘空间不足，请放入一张至少 %1 分钟的空白 CD</source>
        <translation>This disc is too small. Please insert a blank CD of at least %1 minutes</translation>
    </message>
    <message>
        <source>映像保存到：</source>
        <translation>Save the image to:</translation>
    </message>
    <message>
        <source>第 1 轨是数据轨道</source>
        <translation>track 1 is a data track</translation>
    </message>
    <message>
        <source>CUE 表带有 CD-TEXT（TITLE、PERFORMER）</source>
        <translation>the CUE sheet has CD-TEXT (TITLE, PERFORMER)</translation>
    </message>
    <message>
        <source>第 %1 轨有 INDEX 02 或之后的索引</source>
        <translation>track %1 has INDEX 02 or later indexes</translation>
    </message>
    <message>
        <source>第 1 轨之前有隐藏的音轨</source>
        <translation>a hidden track lies before track 1</translation>
    </message>
    <message>
        <source>第 %1 轨之前的间隔不是 2 秒的静音</source>
        <translation>the pause before track %1 is not 2 seconds of silence</translation>
    </message>
    <message>
        <source>轨道 %1 的类型 %2 无法刻录，只能刻录音频、MODE1 和 MODE2 数据轨道</source>
        <translation>Track %1 is of type %2, which cannot be burnt; only audio, MODE1 and MODE2 data tracks can</translation>
    </message>
    <message>
        <source>轨道 %1 是数据轨道：数据轨道只能在音频轨道之前</source>
        <translation>Track %1 is a data track: data tracks can only come before the audio tracks</translation>
    </message>
    <message>
        <source>轨道 %1 的类型 %2 与第 1 轨不同：一张光盘的数据轨道只能是同一种模式</source>
        <translation>Track %1 is of type %2, unlike track 1: the data tracks of a disc must all be of one mode</translation>
    </message>
    <message>
        <source>轨道 %1 的数据不是 %2 扇区</source>
        <translation>The data of track %1 are not %2 sectors</translation>
    </message>
    <message>
        <source>刻录失败：刻录机不能一次写入整张光盘，这张 CUE 表也无法逐轨刻录：%1</source>
        <translation>Burn failed: the recorder cannot write the whole disc at once, and this CUE sheet cannot be written track by track: %1</translation>
    </message>
    <message>
        <source>正在测量原盘的读取速度</source>
        <translation>Measuring how fast the original reads</translation>
    </message>
    <message>
        <source>（原盘有 %1 个无法读取的扇区，已用 0 填充）</source>
        <translation> (%1 sectors of the original could not be read and were filled with zeros)</translation>
    </message>
    <message>
        <source>刻录失败：原盘上 %1 无法读取，光盘未能写完</source>
        <translation>Burn failed: %1 on the original cannot be read; the disc was not finished</translation>
    </message>
    <message>
        <source>刻录失败：无法读取原盘（%1），光盘未能写完</source>
        <translation>Burn failed: the original cannot be read (%1); the disc was not finished</translation>
    </message>
    <message>
        <source>视频 CD（VCD）</source>
        <translation>Video CD (VCD)</translation>
    </message>
    <message>
        <source>超级视频 CD（SVCD）</source>
        <translation>Super Video CD (SVCD)</translation>
    </message>
    <message>
        <source>刻录失败：这张光盘已关闭，不能再添加文件</source>
        <translation>Burn failed: this disc is closed; no more files can be added to it</translation>
    </message>
    <message>
        <source>刻录失败：这张光盘只有 UDF 文件系统（如 Windows 的“实时文件系统”或摄像机的光盘），暂不支持向它添加文件</source>
        <translation>Burn failed: this disc has only a UDF file system (like Windows&apos; &quot;Live File System&quot; or a camcorder&apos;s disc); adding files to it is not supported yet</translation>
    </message>
    <message>
        <source>刻录失败：光盘上没有可以继续添加的文件系统</source>
        <translation>Burn failed: the disc holds no file system that files can be added to</translation>
    </message>
    <message>
        <source>刻录失败：光盘上原有文件的目录无法完整读取，添加文件会让它们丢失</source>
        <translation>Burn failed: the folders of the files on the disc cannot be read whole; adding files would lose them</translation>
    </message>
    <message>
        <source>刻录失败：这张光盘不能再添加文件</source>
        <translation>Burn failed: no more files can be added to this disc</translation>
    </message>
    <message>
        <source>正在读取光盘上已有的文件</source>
        <translation>Reading the files already on the disc</translation>
    </message>
    <message>
        <source>校验失败：光盘上原有的 %1 在新的目录中找不到了</source>
        <translation>Verification failed: %1, which was on the disc, is missing from the new folders</translation>
    </message>
    <message>
        <source>刻录失败：光盘上有一个没有完成的区段，请先用原来的刻录程序完成它</source>
        <translation>Burn failed: the disc has an unfinished session; finish it first with the program that wrote it</translation>
    </message>
    <message>
        <source>刻录失败：光盘上原有的 %1 无法保留在新的目录中，光盘没有写入</source>
        <translation>Burn failed: %1, which is on the disc, cannot be kept in the new folders; nothing was written</translation>
    </message>
    <message>
        <source>刻录失败：光驱中的光盘已更换，请重新开始</source>
        <translation>Burn failed: the disc in the drive was changed; please start again</translation>
    </message>
    <message>
        <source>刻录失败：</source>
        <translation>Burn failed: </translation>
    </message>
    <message>
        <source>完成后关闭光盘（不能再添加文件）</source>
        <translation>Close the disc when done (no more files later)</translation>
    </message>
    <message>
        <source>光盘上已有“%1”。

替换：新添加的取代光盘上的（旧的仍占用光盘空间）
保留两者：新添加的改名后放在它旁边
跳过：不添加这一项</source>
        <translation>The disc already has &quot;%1&quot;.

Replace: the new one takes the place of the disc&apos;s (the old one still takes room on the disc)
Keep both: the new one goes beside it under another name
Skip: this one is not added</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>保留两者</source>
        <translation>Keep both</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>光盘上的文件夹（%1）</source>
        <translation>Folder on the disc (%1)</translation>
    </message>
    <message>
        <source>光盘上的文件（%1）</source>
        <translation>File on the disc (%1)</translation>
    </message>
    <message>
        <source>光盘已用 %1，新增 %2 / 可用 %3</source>
        <translation>%1 used, %2 to add / %3 free</translation>
    </message>
    <message>
        <source>光驱中是另一张光盘，列表已换成它上面的文件，请确认后再开始刻录。</source>
        <translation>The drive holds another disc. The list now shows its files; check them, then start again.</translation>
    </message>
    <message>
        <source>已在光盘上</source>
        <translation>On the disc</translation>
    </message>
    <message>
        <source>将隐藏</source>
        <translation>To be hidden</translation>
    </message>
    <message>
        <source>新的目录中不再列出它，它仍占用光盘空间</source>
        <translation>The disc&apos;s new listing leaves it out; it still takes room on the disc</translation>
    </message>
    <message>
        <source>将被替换</source>
        <translation>To be replaced</translation>
    </message>
    <message>
        <source>新添加的同名项将取代它，旧的仍占用光盘空间</source>
        <translation>The new item of the same name takes its place; the old one still takes room on the disc</translation>
    </message>
    <message>
        <source>从光盘的新目录中隐藏</source>
        <translation>Hide from the disc&apos;s new listing</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>对其余同名项也这样做</source>
        <translation>Do the same for the other names the disc has</translation>
    </message>
    <message>
        <source>（隐藏和替换的文件仍占用空间）</source>
        <translation> (hidden or replaced files keep their room)</translation>
    </message>
    <message>
        <source>刻录失败：无法读取光盘上已有的文件</source>
        <translation>Burn failed: the files already on the disc cannot be read</translation>
    </message>
    <message>
        <source>（这张光盘只能一次写完，已关闭，不能再添加文件）</source>
        <translation> (this disc can only be written in one go: it was closed, no more files can be added)</translation>
    </message>
    <message>
        <source>不勾选时，CD-R、DVD±R、BD-R 刻录后仍可再添加文件</source>
        <translation>Unticked, a CD-R, DVD±R or BD-R takes more files later</translation>
    </message>
    <message>
        <source>光盘已用 %1，新增 %2（剩余空间未知）</source>
        <translation>%1 used, %2 to add (room left unknown)</translation>
    </message>
    <message>
        <source>已在光盘上（只读）</source>
        <translation>On the disc (read-only)</translation>
    </message>
    <message>
        <source>用法：velmora [文件或文件夹…]

刻录影视 DVD、音乐 CD 和数据光盘，制作 ISO 映像，擦除和复制光盘。

每个文件放到能处理它的页面：视频到“影视刻录”，音频到“音频刻录”，
文件夹到“ISO制作”，其他文件到“数据刻录”。程序已在运行时，
文件交给正在运行的程序，这次启动随即结束。

选项：
  -h, --help     显示此帮助并退出
      --version  显示版本并退出

环境变量：
  VELMORA_LANG=zh_CN|en              界面语言
  VELMORA_VIRTUAL_RECORDER=文件夹|off 虚拟刻录机的光盘映像放在哪里，off 不提供它
  VELMORA_VIRTUAL_PACE=n             虚拟刻录机像真刻录机一样写入，速度的 n 倍

刻录需要 cdrom 组的权限：sudo usermod -aG cdrom $USER，然后重新登录。
更多说明：man velmora
</source>
        <translation>Usage: velmora [FILE or FOLDER...]

Burns video DVDs, audio CDs and data discs, makes ISO images, erases and copies discs.

Each file goes to the tab that takes it: videos to Video DVD, audio to Audio CD,
folders to Make ISO, any other file to Data disc. When Velmora already runs, the
files are handed to it and this start ends.

Options:
  -h, --help     show this help and exit
      --version  show the version and exit

Environment:
  VELMORA_LANG=zh_CN|en               the interface&apos;s language
  VELMORA_VIRTUAL_RECORDER=FOLDER|off where the virtual recorder&apos;s disc images go; off: none
  VELMORA_VIRTUAL_PACE=n              the virtual recorder writes as a drive does, n times as fast

Burning needs the cdrom group: sudo usermod -aG cdrom $USER, then log in again.
More: man velmora
</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>光盘空间</source>
        <translation>Room on the disc</translation>
    </message>
    <message>
        <source>文件列表</source>
        <translation>File list</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>全部播放</source>
        <translation>Play all</translation>
    </message>
    <message>
        <source>我的 DVD</source>
        <translation>My DVD</translation>
    </message>
    <message>
        <source>正在制作菜单</source>
        <translation>Making the menu</translation>
    </message>
    <message>
        <source>制作菜单失败！</source>
        <translation>Making the menu failed!</translation>
    </message>
    <message>
        <source>有菜单</source>
        <translation>With menu</translation>
    </message>
    <message>
        <source>无菜单</source>
        <translation>No menu</translation>
    </message>
    <message>
        <source>预览光盘的标题菜单</source>
        <translation>Preview the disc&apos;s title menu</translation>
    </message>
    <message>
        <source>菜单：</source>
        <translation>Menu:</translation>
    </message>
    <message>
        <source>菜单预览</source>
        <translation>Menu preview</translation>
    </message>
    <message>
        <source>正在生成预览…</source>
        <translation>Making the preview…</translation>
    </message>
    <message>
        <source>无法生成菜单预览</source>
        <translation>The menu preview could not be made</translation>
    </message>
    <message>
        <source>预览菜单…</source>
        <translation>Preview the menu…</translation>
    </message>
    <message>
        <source>有菜单时最多刻录 %1 个视频，请减少文件或选择“无菜单”</source>
        <translation>With a menu at most %1 videos fit on a disc: remove some or choose “No menu”</translation>
    </message>
    <message>
        <source>制作菜单失败：%1</source>
        <translation>Making the menu failed: %1</translation>
    </message>
    <message>
        <source>正在加入字幕</source>
        <translation>Adding subtitles</translation>
    </message>
    <message>
        <source>加入字幕失败！</source>
        <translation>Adding subtitles failed!</translation>
    </message>
    <message>
        <source>加入字幕失败：%1</source>
        <translation>Adding subtitles failed: %1</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>字幕：无（点击添加）</source>
        <translation>Subtitles: none (click to add)</translation>
    </message>
    <message>
        <source>字幕：</source>
        <translation>Subtitles:</translation>
    </message>
    <message>
        <source>添加字幕文件…</source>
        <translation>Add subtitle files…</translation>
    </message>
    <message>
        <source>添加字幕文件</source>
        <translation>Add subtitle files</translation>
    </message>
    <message>
        <source>字幕文件 (*.srt *.ass *.ssa)</source>
        <translation>Subtitle files (*.srt *.ass *.ssa)</translation>
    </message>
    <message>
        <source>正在准备字幕</source>
        <translation>Preparing subtitles</translation>
    </message>
    <message>
        <source>Velmora 光盘刻录</source>
        <translation>Velmora disc burner</translation>
    </message>
    <message>
        <source>音频文件，请在“音频刻录”中添加</source>
        <translation>an audio file — add it on the Audio CD tab</translation>
    </message>
    <message>
        <source>视频文件，请在“影视刻录”中添加</source>
        <translation>a video file — add it on the Video DVD tab</translation>
    </message>
    <message>
        <source>无法识别的文件类型，可在“数据刻录”中原样刻录</source>
        <translation>an unknown kind of file — the Data disc tab burns it as it is</translation>
    </message>
    <message>
        <source>不支持 .%1 文件，可在“数据刻录”中原样刻录</source>
        <translation>.%1 files are not supported here — the Data disc tab burns them as they are</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>the file does not exist</translation>
    </message>
    <message>
        <source>以下文件没有添加：</source>
        <translation>These files were not added:</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>文件夹“%1”及其子文件夹中没有可以刻录的视频文件。</source>
        <translation>The folder “%1” and its subfolders hold no video file to burn.</translation>
    </message>
    <message>
        <source>文件夹“%1”及其子文件夹中没有可以刻录的音频文件。</source>
        <translation>The folder “%1” and its subfolders hold no audio file to burn.</translation>
    </message>
    <message>
        <source>ISO 映像由文件夹制作，以下文件没有添加：
%1

要把文件刻录到光盘，请使用“数据刻录”。</source>
        <translation>ISO images are made from folders; these files were not added:
%1

To burn files onto a disc, use the Data disc tab.</translation>
    </message>
    <message>
        <source>不再添加</source>
        <translation>Skip them</translation>
    </message>
    <message>
        <source>再添加一次</source>
        <translation>Add again</translation>
    </message>
    <message>
        <source>视频文件</source>
        <translation>Video files</translation>
    </message>
    <message>
        <source>音频文件</source>
        <translation>Audio files</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>继续刻录</source>
        <translation>Burn the rest</translation>
    </message>
    <message>
        <source>曲目</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>把选中的文件上移（Ctrl+↑），也可以用鼠标拖动</source>
        <translation>Moves the selected file up (Ctrl+Up); rows can also be dragged</translation>
    </message>
    <message>
        <source>把选中的文件下移（Ctrl+↓），也可以用鼠标拖动</source>
        <translation>Moves the selected file down (Ctrl+Down); rows can also be dragged</translation>
    </message>
    <message>
        <source>无法转码“%1”</source>
        <translation>“%1” could not be converted</translation>
    </message>
    <message>
        <source>无法转码“%1”：%2</source>
        <translation>“%1” could not be converted: %2</translation>
    </message>
    <message>
        <source>刻录程序报告：%1</source>
        <translation>The writing program said: %1</translation>
    </message>
    <message>
        <source>将显示为“%1”</source>
        <translation>Shown as &quot;%1&quot;</translation>
    </message>
    <message>
        <source>，超出 %1 分钟，请删掉一些曲目或选“无间隔”</source>
        <translation>, %1 min too long: remove some tracks or choose "No pause"</translation>
    </message>
    <message>
        <source>，超出 %1 分钟，请删掉一些曲目</source>
        <translation>, %1 min too long: remove some tracks</translation>
    </message>
    <message>
        <source>总时长 %1，光盘最多约 %2（已按最低画质计算），请删掉约 %3 分钟的视频</source>
        <translation>Total %1; the disc holds about %2 at the lowest quality: remove about %3 min of video</translation>
    </message>
    <message>
        <source>总时长 %1，超过标准画质的约 %2，将降低码率（%3k）刻录</source>
        <translation>Total %1, more than about %2 at standard quality: burnt at a lower bit rate (%3k)</translation>
    </message>
    <message>
        <source>程序没有得到失败的具体原因。请检查光盘和刻录机后重试；从终端运行 velmora 可以看到详细记录。</source>
        <translation>No exact reason was given for the failure. Check the disc and the recorder and try again; run velmora from a terminal to see the full record.</translation>
    </message>
    <message>
        <source>没有选择时，跟随列表中第一个视频的画面形状</source>
        <translation>Until you choose one, it follows the shape of the first video in the list</translation>
    </message>
    <message>
        <source>文件夹“%1”中的文件太多，只添加了前面找到的 %2 个。请选择更具体的文件夹。</source>
        <translation>The folder “%1” holds too many files: only the first %2 found were added. Choose a folder closer to what you want to burn.</translation>
    </message>
    <message>
        <source>……等 %1 个文件</source>
        <translation>… %1 files in all</translation>
    </message>
    <message>
        <source>以下文件已在列表中（或这次添加了两次）：
%1

要再添加一次吗？</source>
        <translation>These files are already in the list (or were given twice):
%1

Add them again?</translation>
    </message>
    <message>
        <source>擦除进度</source>
        <translation>Erasing</translation>
    </message>
    <message>
        <source>所有系统都能读取，保留长文件名</source>
        <translation>Every system reads it, with long file names</translation>
    </message>
    <message>
        <source>另加 UDF，供只认 UDF 的播放机和系统读取</source>
        <translation>Adds UDF, for players and systems that read only UDF</translation>
    </message>
    <message>
        <source>映像的卷标，打开映像时显示的名称；不填时使用各文件夹的名字</source>
        <translation>The image&apos;s volume label, the name shown when it is opened; left empty, each folder&apos;s own name</translation>
    </message>
    <message>
        <source>卷标：</source>
        <translation>Label:</translation>
    </message>
    <message>
        <source>光盘映像</source>
        <translation>Disc images</translation>
    </message>
    <message>
        <source>以下文件或文件夹已在列表中，没有再添加：
%1</source>
        <translation>These files or folders are already in the list and were not added again:
%1</translation>
    </message>
    <message>
        <source>以下文件无法读取，不会刻录到光盘。只刻录其余的文件吗？

</source>
        <translation>These files cannot be read and will not be burnt. Burn only the other files?

</translation>
    </message>
</context>
</TS>
